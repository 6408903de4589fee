// The door's memory under a telnet negotiation flood: the built program (build/glintfield,
// the Release door) started on a loopback listen line, and a caller that sends IAC DO,
// DONT, WILL and WONT for every option as fast as the door takes them, for some
// seconds, once reading what the door sends and once reading nothing. Printed for each:
// the requests the door took, the bytes it sent, its peak resident memory (VmHWM) and
// its resident memory (VmRSS) at the end of the flood and a second later.
//
// Usage: bench_flood [seconds] [port] [program]
//        (defaults: 10 seconds, port 24310, glintfield beside this program)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "listening_door.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A line of /proc/PID/status in megabytes (VmHWM, VmRSS); -1 when the door is gone.
double StatusMegabytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atof(line.c_str() + field.size() + 1) / 1024;
  }
  return -1;
}

int ConnectTo(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {  // until the door listens
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

struct Figures {
  double requestsMb = 0, sentMb = 0, peakMb = 0, endMb = 0, laterMb = 0;
};

bool Flood(const fs::path& program, const fs::path& dir, int port, int seconds, bool reads,
           Figures& f) {
  pid_t door = bench::StartListeningDoor(program, dir, port);
  if (door < 0) return false;
  int fd = ConnectTo(port);
  bool ok = fd >= 0;
  if (ok) {
    std::string round;
    for (int command : {0xFD, 0xFE, 0xFB, 0xFC})
      for (int option = 0; option < 256; ++option)
        round += {char(0xFF), char(command), char(option)};
    std::string run = round + round + round + round;
    size_t requests = 0, received = 0;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      pollfd p{fd, short(POLLOUT | (reads ? POLLIN : 0)), 0};
      if (poll(&p, 1, 100) <= 0) continue;
      if (p.revents & POLLIN) {
        char buf[65536];
        ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) received += size_t(n);
      }
      if (p.revents & POLLOUT) {
        size_t at = requests % round.size();  // whole requests, however the sends are cut
        ssize_t n = send(fd, run.data() + at, run.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) requests += size_t(n);
      }
      if (p.revents & (POLLHUP | POLLERR)) break;
    }
    f.requestsMb = double(requests) / 1e6;
    f.sentMb = double(received) / 1e6;
    f.peakMb = StatusMegabytes(door, "VmHWM");
    f.endMb = StatusMegabytes(door, "VmRSS");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    f.laterMb = StatusMegabytes(door, "VmRSS");
    close(fd);  // the caller hangs up: the door ends on its own
  }
  bench::AwaitDoorEnd(door, 10);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  int port = argc > 2 ? std::atoi(argv[2]) : 24310;
  fs::path program = bench::DoorProgram(argc, argv, 3);
  if (seconds < 1) seconds = 10;
  if (program.empty()) return 1;
  fs::path dir = fs::temp_directory_path() / ("glint-bench-flood-" + std::to_string(getpid()));
  fs::create_directories(dir);

  std::printf("negotiation flood of %d s against %s\n", seconds, program.c_str());
  std::printf("%-22s %12s %12s %10s %10s %12s\n", "caller", "requests MB", "door sent MB",
              "peak MB", "end MB", "1 s later MB");
  for (bool reads : {true, false}) {
    Figures f;
    const char* name = reads ? "reads the answers" : "never reads";
    if (!Flood(program, dir, port, seconds, reads, f)) {
      std::printf("%-22s (the call failed)\n", name);
      continue;
    }
    std::printf("%-22s %12.1f %12.1f %10.1f %10.1f %12.1f\n", name, f.requestsMb, f.sentMb,
                f.peakMb, f.endMb, f.laterMb);
  }
  fs::remove_all(dir);
  return 0;
}
