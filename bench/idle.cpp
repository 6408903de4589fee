// CPU time a program spends while it loops on ReleaseTimeSlice, as a percentage of
// one core, for 5 seconds of real time under each way of releasing. The goal is
// below 1%: a door waiting for a key should cost nothing.
//
// Usage: bench_idle [seconds]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/multitasker.h"
#include "platform/dos.h"
#include "platform/multitasker_emulation.h"
#include "platform/machine.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (seconds <= 0) seconds = 5.0;
  struct Case {
    const char* name;
    platform::EmulatedMultitasker kind;
  } cases[] = {
      {"none (int 28h)", platform::EmulatedMultitasker::kNone},
      {"desqview (15h)", platform::EmulatedMultitasker::kDesqview},
      {"windows-enhanced", platform::EmulatedMultitasker::kWindowsEnhanced},
  };
  platform::Machine& m = platform::machine();
  std::printf("%-18s %10s %12s %10s\n", "release", "releases", "per second", "cpu %");
  for (const Case& c : cases) {
    m.clock.SetReal();
    m.Reset();
    platform::SetMultitasker(c.kind);
    host::StartMultitasker();
    host::DetectMultitasker();
    auto start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    long releases = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
      host::ReleaseTimeSlice();
      ++releases;
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double cpu = CpuSeconds() - cpu0;
    std::printf("%-18s %10ld %12.1f %10.3f\n", c.name, releases, releases / elapsed,
                100.0 * cpu / elapsed);
  }
  return 0;
}
