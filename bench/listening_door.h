// The built program (build/glintfield, the Release door) as the benchmarks that call it
// over TCP start it: listening for one caller on a loopback port, in a directory of its
// own, its output and standard input on /dev/null; and ended once its caller is gone.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

namespace bench {

namespace fs = std::filesystem;

// The program to measure: argv[index] when given, else glintfield beside this benchmark;
// empty, with a line on standard error, when there is none.
inline fs::path DoorProgram(int argc, char** argv, int index) {
  fs::path program = argc > index ? fs::path(argv[index]) : fs::path(argv[0]).parent_path() / "glintfield";
  program = fs::absolute(program);
  if (fs::exists(program)) return program;
  std::fprintf(stderr, "%s: no program at %s (make release builds it)\n",
               fs::path(argv[0]).filename().c_str(), program.c_str());
  return {};
}

// The door for a caller named Bench Caller with 60 minutes, listening on the port.
inline pid_t StartListeningDoor(const fs::path& program, const fs::path& dir, int port) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  int devnull = open("/dev/null", O_RDWR);
  dup2(devnull, 0);
  dup2(devnull, 1);
  dup2(devnull, 2);
  if (chdir(dir.c_str()) != 0) _exit(126);
  setenv("GLINTFIELD_COM1", ("listen:127.0.0.1:" + std::to_string(port)).c_str(), 1);
  setenv("GLINTFIELD_DRIVE_C", dir.c_str(), 1);
  unsetenv("TERM");
  execl(program.c_str(), program.c_str(), "-c1", "-s38400", "-t60", "Bench", "Caller",
        static_cast<char*>(nullptr));
  _exit(127);
}

// Gives the door the seconds to end on its own after its caller hung up, then kills it.
inline void AwaitDoorEnd(pid_t door, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(door, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(door, SIGKILL);
      waitpid(door, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace bench
