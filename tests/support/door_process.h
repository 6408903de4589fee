// Whole calls: the built program started as a BBS starts a door, in a directory of its
// own (a copy of the program there keeps its high-score file beside it), with the far
// end of a socket pair handed over as descriptor 3 (GLINTFIELD_COM1=fd:3 unless another
// setting is named), and a caller on the near end that waits for the bytes it expects,
// never for fixed times.
#pragma once
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

// A TCP port on 127.0.0.1 that nobody listens on now.
inline int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

class DoorProcess {
 public:
  // Makes the directory and the program's copy in it (GLINTFLD/glintfield, drive C: the
  // directory).
  explicit DoorProcess(const std::string& name) {
    const char* binary = std::getenv("GLINT_TEST_PROGRAM");
    EXPECT_NE(binary, nullptr) << "GLINT_TEST_PROGRAM is set by ctest";
    dir = fs::temp_directory_path() / ("glint-call-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir / "GLINTFLD");
    program = dir / "GLINTFLD" / "glintfield";
    if (binary) fs::copy_file(binary, program);
  }
  ~DoorProcess() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (callerFd >= 0) close(callerFd);
    if (consoleFd >= 0) close(consoleFd);
    fs::remove_all(dir);
  }

  // The setting that puts the caller's line on descriptor 3 (a FOSSIL's or Digiboard's:
  // "GLINTFIELD_FOSSIL1", "GLINTFIELD_DIGI1"); empty when a drop file or setting names it.
  std::string lineSetting = "GLINTFIELD_COM1";
  // The sysop's console: the door's standard input is a pipe the test types into
  // (SysopTypes), as the door reads piped keys; otherwise it is /dev/null.
  bool withConsole = false;

  // Starts the door with its parameters; env adds NAME=VALUE settings to the usual ones
  // (drive C, a fixed date, the screen dump, lineSetting on descriptor 3). With a
  // GLINTFIELD_HOST setting (the host BBS's service carries the caller, e.g. on fd:3)
  // no line is added.
  void Start(const std::vector<std::string>& parameters, std::vector<std::string> env = {}) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    env.push_back("GLINTFIELD_DRIVE_C=" + dir.string());
    env.push_back("GLINTFIELD_TIME=1995-02-28T12:00:00");
    env.push_back("GLINTFIELD_SCREEN_DUMP=" + (dir / "screen").string());
    bool hasLine = lineSetting.empty();
    for (const std::string& e : env)
      hasLine = hasLine || e.rfind(lineSetting + "=", 0) == 0 || e.rfind("GLINTFIELD_HOST=", 0) == 0;
    if (!hasLine) env.push_back(lineSetting + "=fd:3");
    int console[2] = {-1, -1};
    if (withConsole) {
      ASSERT_EQ(pipe2(console, O_CLOEXEC), 0);
    }
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(pair[1], 3);  // without close-on-exec, as a BBS hands it over
      int devnull = open("/dev/null", O_RDONLY);
      dup2(withConsole ? console[0] : devnull, 0);
      int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      unsetenv("TERM");
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(pair[1]);
    callerFd = pair[0];
    if (withConsole) {
      close(console[0]);
      consoleFd = console[1];
    }
  }

  // Keys typed at the sysop's console, as the terminal sends them ("\x1bh" is Alt-H).
  void SysopTypes(std::string_view bytes) {
    ASSERT_EQ(write(consoleFd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }

  // What the door sent so far (everything, from the start of the call).
  const std::string& received() const { return received_; }

  // Reads what the door sends until text has arrived (after position from), for at
  // most timeoutSeconds; false on a timeout or when the door hangs up first.
  bool WaitFor(std::string_view text, size_t from = 0, int timeoutSeconds = 30) {
    return WaitForAny({text}, from, timeoutSeconds) == 0;
  }
  // The same for several texts: the index of the first that arrived, or -1.
  int WaitForAny(std::initializer_list<std::string_view> texts, size_t from = 0,
                 int timeoutSeconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      int i = 0;
      for (std::string_view t : texts) {
        if (received_.size() >= from && received_.find(t, from) != std::string::npos) return i;
        ++i;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(int(left.count()))) return -1;
    }
  }
  // Reads what the door sends until done() holds (it may look at received()), for at
  // most timeoutSeconds; false on a timeout or when the door hangs up first.
  bool WaitUntil(const std::function<bool()>& done, int timeoutSeconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      if (done()) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(int(left.count()))) return done();
    }
  }
  // Reads until the door hangs up (or the timeout); true when the line came to its
  // end: nobody holds the door's end of it any more.
  bool ReadToEnd(int timeoutSeconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!ReadSome(int(left.count()))) return true;
    }
  }

  void Send(std::string_view bytes) {
    ASSERT_EQ(send(callerFd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  void HangUp() {
    close(callerFd);
    callerFd = -1;
  }
  // Hangs up but still hears the line: the door sees its carrier go, and the test can
  // read what the door still sends, to the line's end (ReadToEnd).
  void HangUpAndListen() { shutdown(callerFd, SHUT_WR); }

  // Waits for the door to end; its exit code, or -1 when it had to be killed.
  int Wait(int timeoutSeconds = 60) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    for (;;) {
      int status;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid) {
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return -1;
      }
      if (callerFd >= 0) {
        ReadSome(20);  // keep the door's output flowing
      } else {
        usleep(10000);
      }
    }
  }

  // Reads the file the door writes (its standard error, "err") until text is in it, for
  // at most timeoutSeconds; false on a timeout.
  bool WaitForFile(const std::string& name, std::string_view text, int timeoutSeconds = 30) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (File(name).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      usleep(10000);
    }
    return true;
  }

  std::string File(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The high-score file, or empty when there is none.
  std::string ScoreFile() const {
    for (const auto& e : fs::directory_iterator(dir / "GLINTFLD")) {
      std::string n = e.path().filename().string();
      for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
      if (n == "TOKMA.HSC") return File(fs::relative(e.path(), dir).string());
    }
    return {};
  }

  fs::path dir;
  fs::path program;
  pid_t pid = -1;
  int callerFd = -1;
  int consoleFd = -1;

 private:
  // Waits up to ms for bytes; false when the door hung up.
  bool ReadSome(int ms) {
    pollfd p{callerFd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buf[4096];
    ssize_t n = read(callerFd, buf, sizeof buf);
    if (n <= 0) return false;
    received_.append(buf, size_t(n));
    return true;
  }
  std::string received_;
};

}  // namespace testsupport
