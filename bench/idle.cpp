// CPU time a program spends while it waits, as a percentage of one core, on the real
// clock. The goal is below 1% everywhere: a door waiting for a key, or for another
// node to let go of the high-score file, should cost nothing.
//
// 1. A loop on ReleaseTimeSlice under each way of releasing.
// 2. Back-to-back WaitTicks(9), the wait between two lock retries, under each timing
//    method.
// 3. LockShared on a file whose header another process (another node) holds: the
//    retries, 9 ticks apart, until that node lets go.
//
// Usage: bench_idle [seconds]   (the length of each case, default 5)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/shared_file.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "platform/dos/multitasker_emulation.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartMachine(platform::EmulatedMultitasker kind) {
  platform::Machine& m = platform::machine();
  m.clock.SetReal();
  m.Reset();
  platform::SetMultitasker(kind);
  platform::console::Start();
  host::StartMultitasker();
  host::DetectMultitasker();
}

struct Figure {
  long count = 0;
  double elapsed = 0, cpu = 0;
};

// Runs step until seconds have passed; counts the steps.
Figure Measure(double seconds, const std::function<void()>& step) {
  Figure f;
  auto start = std::chrono::steady_clock::now();
  double cpu0 = CpuSeconds();
  while (f.elapsed < seconds) {
    step();
    ++f.count;
    f.elapsed = Since(start);
  }
  f.cpu = CpuSeconds() - cpu0;
  return f;
}

void Print(const char* name, const Figure& f) {
  std::printf("%-22s %10ld %12.1f %10.3f\n", name, f.count, f.count / f.elapsed,
              100.0 * f.cpu / f.elapsed);
}

void Releases(double seconds) {
  struct Case {
    const char* name;
    platform::EmulatedMultitasker kind;
  } cases[] = {
      {"none (int 28h)", platform::EmulatedMultitasker::kNone},
      {"desqview (15h)", platform::EmulatedMultitasker::kDesqview},
      {"windows-enhanced", platform::EmulatedMultitasker::kWindowsEnhanced},
  };
  std::printf("%-22s %10s %12s %10s\n", "release", "releases", "per second", "cpu %");
  for (const Case& c : cases) {
    StartMachine(c.kind);
    Print(c.name, Measure(seconds, host::ReleaseTimeSlice));
  }
}

void TickWaits(double seconds) {
  struct Case {
    const char* name;
    uint8_t method;
  } cases[] = {
      {"bios clock (1Ah)", host::kTimingBiosClock},
      {"dos time (21h 2Ch)", host::kTimingDosTime},
      {"tick count (0040:006C)", host::kTimingTickCount},
  };
  std::printf("\n%-22s %10s %12s %10s\n", "WaitTicks(9) by", "waits", "per second", "cpu %");
  for (const Case& c : cases) {
    StartMachine(platform::EmulatedMultitasker::kNone);
    host::timingMethod = c.method;
    Print(c.name, Measure(seconds, [] { host::WaitTicks(9); }));
  }
}

// Another node: its own machine in a child process, holding the header of the file
// for the given time. Writes one byte to ready once it holds it.
[[noreturn]] void HoldHeader(const std::string& dir, double seconds, int ready) {
  StartMachine(platform::EmulatedMultitasker::kNone);
  platform::SetDriveRoot('C', dir);
  files::StartSharedFiles();
  int code = platform::machine().Run([&] {
    files::SharedFile f;
    files::AssignShared(f, "C:\\HELD.DAT");
    if (!files::OpenShared(f) || !files::LockShared(f)) platform::machine().Terminate(1);
    (void)!write(ready, "!", 1);
    usleep(useconds_t(seconds * 1e6));
    files::CloseShared(f);
  });
  _exit(code);
}

void LockWait(double seconds) {
  char pattern[] = "/tmp/glint-bench-idle-XXXXXX";
  if (!mkdtemp(pattern)) return;
  std::string dir = pattern;
  StartMachine(platform::EmulatedMultitasker::kNone);
  platform::SetDriveRoot('C', dir);
  files::StartSharedFiles();
  files::SharedFile f;
  files::AssignShared(f, "C:\\HELD.DAT");
  f.recordSize = 16;
  f.dataStart = 0;
  platform::machine().Run([&] {
    files::CreateShared(f, 4);
    files::CloseShared(f);
  });
  // This node opens the file before the other takes its lock (opening reads the
  // header under the lock).
  if (!files::OpenShared(f)) return;

  int ready[2];
  if (pipe(ready) != 0) return;
  pid_t holder = fork();
  if (holder == 0) {
    close(ready[0]);
    HoldHeader(dir, seconds, ready[1]);
  }
  close(ready[1]);
  char c;
  (void)!read(ready[0], &c, 1);
  close(ready[0]);

  bool locked = false;
  Figure fig;
  platform::machine().Run([&] {
    auto start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    locked = files::LockShared(f);
    fig.elapsed = Since(start);
    fig.cpu = CpuSeconds() - cpu0;
    files::CloseShared(f);
  });
  waitpid(holder, nullptr, 0);
  std::printf("\n%-22s %10s %12s %10s\n", "lock held elsewhere", "waited s", "taken", "cpu %");
  std::printf("%-22s %10.2f %12s %10.3f\n", "LockShared retries", fig.elapsed,
              locked ? "yes" : "no", fig.elapsed > 0 ? 100.0 * fig.cpu / fig.elapsed : 0.0);
  platform::DosCloseAll();
  std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  if (seconds <= 0) seconds = 5.0;
  Releases(seconds);
  TickWaits(seconds);
  LockWait(seconds);
  return 0;
}
