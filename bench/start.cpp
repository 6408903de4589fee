// How long a caller waits for the first screen: the built program (build/glintfield, the
// Release door) started on a loopback listen line, and a caller that connects and
// measures the time from its connection to the last byte of the skill question, for
// three terminals:
//   - a RIPscrip terminal that answers the door's queries at once;
//   - an ANSI terminal without RIPscrip that answers the cursor position query;
//   - a terminal that answers nothing.
// Goal: under 1 second for the first two; the third waits out the detection's two
// attempts (about 5.5 seconds).
//
// Usage: bench_start [calls per terminal] [port] [program]
//        (defaults: 3 calls, port 24300, glintfield beside this program)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "caller/call.h"
#include "listening_door.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Terminal { kRip, kAnsi, kSilent };

// Seconds from the connection to the last byte of the skill question; -1 when the call
// failed.
double TimeToFirstScreen(Terminal terminal, const fs::path& program, const fs::path& dir,
                         int port) {
  pid_t door = bench::StartListeningDoor(program, dir, port);
  if (door < 0) return -1;
  double seconds = -1;
  {
    caller::Call call(terminal == Terminal::kRip ? caller::Call::Terminal::kRip
                                                 : caller::Call::Terminal::kAnsi);
    std::string error;
    if (call.ConnectWhenListening("127.0.0.1", std::to_string(port), error)) {
      auto start = Clock::now();
      bool asked = terminal == Terminal::kSilent ? call.WaitFor("Select A Skill Level:", 0, 60)
                                                 : call.Answer();
      // The question is whole when the door falls quiet.
      if (asked) seconds = std::chrono::duration<double>(call.ReadUntilQuiet(300) - start).count();
    }
  }  // the caller hangs up: the door ends on its own
  bench::AwaitDoorEnd(door, 5);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = argc > 1 ? std::atoi(argv[1]) : 3;
  int port = argc > 2 ? std::atoi(argv[2]) : 24300;
  fs::path program = bench::DoorProgram(argc, argv, 3);
  if (calls < 1) calls = 3;
  if (program.empty()) return 1;
  fs::path dir = fs::temp_directory_path() / ("glint-bench-start-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::printf("%-34s %6s %8s %8s %8s\n", "caller", "calls", "min s", "median s", "max s");
  const std::pair<const char*, Terminal> terminals[] = {
      {"RIPscrip, answers at once", Terminal::kRip},
      {"ANSI, reports its cursor", Terminal::kAnsi},
      {"answers nothing", Terminal::kSilent},
  };
  for (auto [name, terminal] : terminals) {
    std::vector<double> times;
    int failed = 0;
    for (int n = 0; n < calls; ++n) {
      double s = TimeToFirstScreen(terminal, program, dir, port);
      if (s < 0) {
        ++failed;
      } else {
        times.push_back(s);
      }
    }
    std::sort(times.begin(), times.end());
    if (times.empty()) {
      std::printf("%-34s %6d %8s %8s %8s  (%d calls failed)\n", name, calls, "-", "-", "-", failed);
      continue;
    }
    std::printf("%-34s %6zu %8.3f %8.3f %8.3f", name, times.size(), times.front(),
                times[times.size() / 2], times.back());
    if (failed) std::printf("  (%d calls failed)", failed);
    std::printf("\n");
  }
  fs::remove_all(dir);
  return 0;
}
