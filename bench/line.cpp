// The caller's line, measured over a loopback TCP connection with the door in this
// process (its own UART driver, interrupts and all) and a RIPscrip caller in a thread:
//   - bytes per second from the door to the caller for a whole Expert board;
//   - the time from a click sent to the last byte of its answer received (median and
//     99th percentile over many clicks; goal: a median under 2 ms);
//   - the door's CPU while it waits for a key with the caller connected (goal: under
//     1% of a core).
//
// Usage: bench_line [clicks] [uart|fossil|digiboard]  (the port's driver; uart unless given)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/game_main.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings.h"

namespace {

using Clock = std::chrono::steady_clock;

// The caller's side of the connection.
struct Caller {
  int fd = -1;
  std::string got;

  // Reads for at most ms; false when the door hung up.
  bool ReadFor(int ms) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[65536];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    got.append(buf, size_t(n));
    return true;
  }
  bool WaitFor(const std::string& text, size_t from = 0) {
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (got.find(text, from) == std::string::npos) {
      if (Clock::now() > deadline || !ReadFor(100)) return false;
    }
    return true;
  }
  void Send(const std::string& s) { send(fd, s.data(), s.size(), MSG_NOSIGNAL); }
  // Reads until nothing comes for quietMs; the time the last byte arrived.
  Clock::time_point ReadUntilQuiet(int quietMs) {
    Clock::time_point last = Clock::now();
    for (;;) {
      size_t before = got.size();
      if (!ReadFor(quietMs) || got.size() == before) return last;
      last = Clock::now();
    }
  }
};

int Base36(const std::string& s) {
  int v = 0;
  for (char c : s) v = v * 36 + (c <= '9' ? c - '0' : c - 'A' + 10);
  return v;
}

double ThreadCpuSeconds(pthread_t thread) {
  clockid_t id;
  pthread_getcpuclockid(thread, &id);
  timespec t{};
  clock_gettime(id, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  int clicks = argc > 1 ? std::atoi(argv[1]) : 400;
  if (clicks < 10) clicks = 10;
  // The setting that binds the caller's line, and the door's option for that port.
  std::string driver = argc > 2 ? argv[2] : "uart";
  std::string setting = "GLINTFIELD_COM1", option = "-c1";
  if (driver == "fossil") {
    setting = "GLINTFIELD_FOSSIL1";
    option = "-f1";
  } else if (driver == "digiboard") {
    setting = "GLINTFIELD_DIGI1";
    option = "-d1";
  } else if (driver != "uart") {
    std::fprintf(stderr, "bench_line [clicks] [uart|fossil|digiboard]\n");
    return 1;
  }

  // A loopback TCP connection: the door gets the accepted end as descriptor N.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(listener, 1);
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  Caller caller;
  caller.fd = socket(AF_INET, SOCK_STREAM, 0);
  connect(caller.fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int one = 1;
  setsockopt(caller.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  int doorEnd = accept(listener, nullptr, nullptr);
  close(listener);

  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("glint-bench-line-" + std::to_string(getpid()));
  fs::create_directories(dir);
  setenv(setting.c_str(), ("fd:" + std::to_string(doorEnd)).c_str(), 1);
  setenv("GLINTFIELD_DRIVE_C", dir.c_str(), 1);
  platform::Machine& m = platform::machine();
  std::string error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The high-score file goes in the scratch directory, not beside this program.
  platform::SetProgramEnvironment(m, m.environment, "C:\\GLINTFLD.EXE");

  pthread_t doorThread = pthread_self();
  double bytesPerSecond = 0, boardBytes = 0, idleCpu = 0;
  std::vector<double> latencies;
  std::thread callerThread([&] {
    if (!caller.WaitFor("RIP?\x1b[!\r")) return;
    caller.Send("RIPSCRIP015400");
    if (!caller.WaitFor("Select A Skill Level:")) return;
    caller.ReadUntilQuiet(50);

    // The whole Expert board.
    size_t from = caller.got.size();
    auto start = Clock::now();
    caller.Send("E");
    if (!caller.WaitFor("|#|#|#", from)) return;
    Clock::time_point last = caller.ReadUntilQuiet(100);
    boardBytes = double(caller.got.size() - from);
    bytesPerSecond = boardBytes / std::chrono::duration<double>(last - start).count();

    // The board's mouse field gives where its top-left square is.
    size_t field = caller.got.find("|1M", from);
    int x = Base36(caller.got.substr(field + 5, 2)) + 4;
    int y = Base36(caller.got.substr(field + 7, 2)) + 4;
    char report[32];
    std::snprintf(report, sizeof report, "\x0A%04d:%04d", x, y);  // a mark, then an unmark
    for (int i = 0; i < clicks; ++i) {
      size_t before = caller.got.size();
      auto sent = Clock::now();
      caller.Send(report);
      caller.WaitFor("\r\n", before);
      Clock::time_point answered = caller.ReadUntilQuiet(20);
      latencies.push_back(std::chrono::duration<double, std::milli>(answered - sent).count());
    }

    // Waiting for a key, connected.
    double cpu0 = ThreadCpuSeconds(doorThread);
    auto idleStart = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    idleCpu = (ThreadCpuSeconds(doorThread) - cpu0) /
              std::chrono::duration<double>(Clock::now() - idleStart).count();

    size_t asked = caller.got.size();
    caller.Send("Q");
    caller.WaitFor("Abort this Grid?", asked);
    caller.Send("Y");
    caller.WaitFor("High Scores");
    caller.Send("x");
    caller.ReadUntilQuiet(200);
  });

  char* doorArgv[] = {argv[0], option.data(), const_cast<char*>("-s38400"),
                      const_cast<char*>("-t60"), const_cast<char*>("Bench"), nullptr};
  int code = m.Run([&] { game::RunProgram(5, doorArgv); });
  callerThread.join();
  fs::remove_all(dir);

  std::printf("port driver                       %s\n", driver.c_str());
  std::printf("door's exit code                  %d\n", code);
  std::printf("Expert board                      %.0f bytes, %.0f bytes/s\n", boardBytes,
              bytesPerSecond);
  if (!latencies.empty())
    std::printf("click to last byte of its answer  median %.3f ms, 99th percentile %.3f ms (%zu clicks)\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), latencies.size());
  std::printf("CPU while waiting for a key       %.3f %% of a core\n", 100.0 * idleCpu);
  return 0;
}
