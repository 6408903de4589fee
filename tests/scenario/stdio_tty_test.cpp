// The built program as a BBS runs a door on a pseudo-terminal (forkpty, or node-pty):
// a session of its own with the terminal as its controlling terminal, standard input,
// output and error on it, the modes as the kernel makes them (line editing, echo,
// signal keys, LF out as CR LF), and GLINTFIELD_COM1=stdio. The door takes the
// terminal raw for the call, and on every way out the modes are as the BBS left them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::Visible;

class DoorOnATerminal {
 public:
  explicit DoorOnATerminal(const std::string& name) : place_(name) {
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    EXPECT_EQ(tcgetattr(slave_, &before), 0);
  }
  ~DoorOnATerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(slave_);
  }

  void Start(const std::vector<std::string>& parameters) {
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      if (chdir(place_.dir.c_str()) != 0) _exit(126);
      setenv("GLINTFIELD_COM1", "stdio", 1);
      setenv("GLINTFIELD_DRIVE_C", place_.dir.c_str(), 1);
      setenv("GLINTFIELD_TIME", "1995-02-28T12:00:00", 1);
      setenv("TERM", "xterm-256color", 1);  // the sysop's screen must still stay off it
      std::vector<char*> argv{const_cast<char*>(place_.program.c_str())};
      for (const std::string& p : parameters) argv.push_back(const_cast<char*>(p.c_str()));
      argv.push_back(nullptr);
      execv(place_.program.c_str(), argv.data());
      _exit(127);
    }
  }

  // Reads what the program writes until text has come (after from), for at most 30
  // seconds (a bound against a hang, not a timing).
  bool WaitFor(const std::string& text, size_t from = 0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ReadFor(50);
    }
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  void Signal(int sig) { kill(pid_, sig); }
  // How the program ended: its exit code, or 1000 and the signal that ended it.
  int Ended() {
    int status = 0;
    for (int i = 0; i < 3000; ++i) {  // a bound against a hang: 30 seconds
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
      }
      ReadFor(10);
    }
    return -1;
  }
  termios Modes() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }

  termios before{};
  std::string received;

 private:
  // What the program writes in the next ms milliseconds, if anything.
  void ReadFor(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buf[4096];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) received.append(buf, size_t(n));
  }

  testsupport::DoorProcess place_;  // for its directory and program copy
  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
};

// The terminal's modes while the door has it: raw, eight bits through.
void ExpectRaw(const termios& t, const std::string& name) {
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u) << "case=" << name;
  EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT), 0u) << "case=" << name;
  EXPECT_EQ(t.c_oflag & OPOST, 0u) << "case=" << name;
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t(CS8)) << "case=" << name;
}

void ExpectSameModes(const termios& a, const termios& b, const std::string& name) {
  EXPECT_EQ(a.c_iflag, b.c_iflag) << "case=" << name;
  EXPECT_EQ(a.c_oflag, b.c_oflag) << "case=" << name;
  EXPECT_EQ(a.c_cflag, b.c_cflag) << "case=" << name;
  EXPECT_EQ(a.c_lflag, b.c_lflag) << "case=" << name;
  EXPECT_EQ(std::memcmp(a.c_cc, b.c_cc, NCCS), 0) << "case=" << name;
}

const std::vector<std::string> kCall = {"-c1", "-s38400", "-t30", "Jane", "Caller"};

// From the door's first bytes to a Novice board, as an ANSI terminal: the terminal is
// raw from the first question on; keys reach the door one by one without Enter (the
// cursor report too, so the first screen comes at once), none is echoed, and Ctrl-C is
// a key like any other (the question ignores it), no signal.
void ToTheBoard(DoorOnATerminal& door, const std::string& name) {
  ASSERT_TRUE(door.WaitFor("\x1b[6n")) << "case=" << name << " " << Visible(door.received);
  ExpectRaw(door.Modes(), name);
  door.Type("\x1b[1;1R");  // the cursor report: a terminal without RIPscrip
  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << "case=" << name;
  size_t asked = door.received.size();
  door.Type("%%\x03%%N");  // keys the question ignores, then Novice
  ASSERT_TRUE(door.WaitFor("Start Sweeping!", asked))
      << "case=" << name << " " << Visible(door.received.substr(asked));
  EXPECT_EQ(door.received.find("%%"), std::string::npos) << "case=" << name << ": echoed";
  EXPECT_EQ(door.received.find("^C"), std::string::npos) << "case=" << name << ": echoed";
}

// A whole call; the door's end gives the terminal back.
TEST(StdioTerminal, TheCallIsRawAndTheTerminalComesBackAsItWas) {
  DoorOnATerminal door("stdio-tty");
  ASSERT_TRUE(door.before.c_lflag & ICANON);
  door.Start(kCall);
  ToTheBoard(door, "the call");
  size_t played = door.received.size();
  door.Type("Q");
  ASSERT_TRUE(door.WaitFor("Abort", played)) << Visible(door.received.substr(played));
  door.Type("Y");
  ASSERT_TRUE(door.WaitFor("Novice High Scores", played));
  door.Type("x");
  EXPECT_EQ(door.Ended(), 0) << Visible(door.received);
  ExpectSameModes(door.Modes(), door.before, "after the call");
}

// Every way out gives the terminal back: the BBS hanging up, the system stopping the
// door, an interrupt, a crash, and a start that ends at once. Lines the door writes on
// standard error, the same terminal, start at the left edge (CR LF) meanwhile.
TEST(StdioTerminal, EveryWayOutGivesTheModesBack) {
  struct Case {
    const char* name;
    std::vector<std::string> parameters;
    int signal;    // sent at the board; 0: none
    int ending;    // exit code, or 1000 + the signal that ended it
    std::string says;  // on the terminal, at its end
  } cases[] = {
      {"hang-up", kCall, SIGHUP, 1, ""},
      {"stop", kCall, SIGTERM, 1, ""},
      {"interrupt", kCall, SIGINT, 255, "^C\r\n"},
      {"crash", kCall, SIGSEGV, 1000 + SIGSEGV, ""},
      {"abort", kCall, SIGABRT, 1000 + SIGABRT, ""},
      {"usage text", {"?"}, 0, 1, "\r\n"},
  };
  for (const Case& c : cases) {
    DoorOnATerminal door(std::string("stdio-tty-") + c.name);
    door.Start(c.parameters);
    if (c.signal) {
      ToTheBoard(door, c.name);
      door.Signal(c.signal);
    }
    EXPECT_EQ(door.Ended(), c.ending) << "case=" << c.name << " " << Visible(door.received);
    ExpectSameModes(door.Modes(), door.before, c.name);
    EXPECT_NE(door.received.find(c.says), std::string::npos)
        << "case=" << c.name << " " << Visible(door.received);
    if (c.signal) continue;
    // Nothing but standard error's lines: each ends in CR LF.
    size_t lines = 0;
    for (size_t lf = door.received.find('\n'); lf != std::string::npos;
         lf = door.received.find('\n', lf + 1), ++lines)
      EXPECT_TRUE(lf > 0 && door.received[lf - 1] == '\r')
          << "case=" << c.name << ": a bare line feed at " << lf << " " << Visible(door.received);
    EXPECT_GT(lines, 1u) << "case=" << c.name;
  }
}

}  // namespace
