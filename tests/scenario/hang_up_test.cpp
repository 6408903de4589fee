// How the built program ends when the call ends under it, as a BBS sees it: the caller
// hangs up at each stage of a call, the BBS hangs up on the door (SIGHUP), the system
// stops it (SIGTERM), the sysop interrupts it (SIGINT), a broken pipe's signal comes
// (SIGPIPE). Each time the process ends with its exit code (nothing kills it), through
// its exit steps (the screen dump is written, the sysop's terminal put back), with the
// high-score file as it was, and nothing holds the caller's line open after it: the
// caller reads the line to its end.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::DoorProcess;

const std::string kQuery = "RIP?\x1b[!";
const std::vector<std::string> kCall = {"-c1", "-s38400", "-t60", "Hang", "Caller"};

void Answer(DoorProcess& door) {
  ASSERT_TRUE(door.WaitFor(kQuery)) << testsupport::Visible(door.received());
  door.Send("RIPSCRIP015400");
}

// The skill question answered Novice: the grid is laid and the high-score file made.
void NoviceBoard(DoorProcess& door, bool rip) {
  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << testsupport::Visible(door.received());
  size_t asked = door.received().size();
  door.Send("N");
  ASSERT_TRUE(door.WaitFor(rip ? "Start Sweeping\\!" : "Novice", asked))
      << testsupport::Visible(door.received().substr(asked));
  ASSERT_EQ(door.ScoreFile().size(), 3981u);
}

// The door has ended: the exit code it ended with, its exit steps ran (the screen
// dump is there), and nobody holds its end of the caller's line.
void ExpectEnded(DoorProcess& door, int exitCode, const std::string& scoresBefore,
                 const std::string& name) {
  EXPECT_EQ(door.Wait(), exitCode) << "case=" << name << "\n" << door.File("err");
  EXPECT_TRUE(door.ReadToEnd(10)) << "case=" << name << ": the caller's line is still held open";
  EXPECT_EQ(door.File("screen").size(), 4000u) << "case=" << name << ": no screen dump";
  EXPECT_EQ(door.ScoreFile(), scoresBefore) << "case=" << name;
}

TEST(HangUp, TheCallerHangsUpAtEachStageOfTheCall) {
  struct Stage {
    const char* name;
    bool rip;
    std::function<void(DoorProcess&)> before;
  } stages[] = {
      {"at the RIPscrip query", true, [](DoorProcess& d) { ASSERT_TRUE(d.WaitFor(kQuery)); }},
      {"halfway through the RIPscrip reply", true,
       [](DoorProcess& d) {
         ASSERT_TRUE(d.WaitFor(kQuery));
         d.Send("RIPSCRIP0");
       }},
      {"at the skill question", true,
       [](DoorProcess& d) {
         Answer(d);
         ASSERT_TRUE(d.WaitFor("Select A Skill Level:"));
       }},
      {"halfway through a click report", true,
       [](DoorProcess& d) {
         Answer(d);
         NoviceBoard(d, true);
         d.Send("\x0B" "0200:01");
       }},
      {"at the question whether to abort the grid", true,
       [](DoorProcess& d) {
         Answer(d);
         NoviceBoard(d, true);
         size_t before = d.received().size();
         d.Send("Q");
         ASSERT_TRUE(d.WaitFor("Abort this Grid?", before));
       }},
      {"halfway through an escape sequence", false,
       [](DoorProcess& d) {
         NoviceBoard(d, false);
         d.Send("\x1b[");
       }},
  };
  for (const auto& stage : stages) {
    DoorProcess door(std::string("hang-up-") + (stage.rip ? "rip" : "ansi"));
    // A caller without RIPscrip lets both queries pass: a faster clock makes that quick.
    door.Start(kCall, stage.rip ? std::vector<std::string>{}
                                : std::vector<std::string>{"GLINTFIELD_TIMESCALE=10"});
    stage.before(door);
    std::string scores = door.ScoreFile();
    door.HangUpAndListen();
    ExpectEnded(door, 1, scores, stage.name);
  }
}

// The BBS hangs up on the door, the system stops it, the sysop interrupts it: the
// door ends at its next wait, through its exit steps.
TEST(HangUp, HangUpStopAndInterruptSignalsEndTheDoor) {
  struct Case {
    const char* name;
    int signal;
    bool answered;  // the caller answered the RIPscrip query and has a board
    int exitCode;
    const char* log;
  } cases[] = {
      {"SIGHUP before the terminal answers", SIGHUP, false, 1, ""},
      {"SIGHUP at the board", SIGHUP, true, 1, ""},
      {"SIGTERM at the board", SIGTERM, true, 1, ""},
      {"SIGINT at the board", SIGINT, true, 255, "^C\n"},
  };
  for (const Case& c : cases) {
    DoorProcess door("signal");
    door.Start(kCall);
    if (c.answered) {
      Answer(door);
      NoviceBoard(door, true);
    } else {
      ASSERT_TRUE(door.WaitFor(kQuery)) << "case=" << c.name;
    }
    std::string scores = door.ScoreFile();
    ASSERT_EQ(kill(door.pid, c.signal), 0);
    ExpectEnded(door, c.exitCode, scores, c.name);
    EXPECT_EQ(door.File("err"), c.log) << "case=" << c.name;
  }
}

// The BBS hangs up on the door, or the system stops it, while the door still waits for
// its caller on a listening port or a pseudo-terminal: the same exit code 1, through the
// exit steps.
TEST(HangUp, HangUpAndStopSignalsEndADoorWaitingForItsCaller) {
  struct Case {
    const char* name;
    const char* line;  // GLINTFIELD_COM1
    int signal;
  } cases[] = {
      {"SIGTERM while listening", "listen:127.0.0.1:0", SIGTERM},
      {"SIGHUP while listening", "listen:127.0.0.1:0", SIGHUP},
      {"SIGTERM at a pty", "pty", SIGTERM},
      {"SIGHUP at a pty", "pty", SIGHUP},
  };
  for (const Case& c : cases) {
    DoorProcess door("waiting");
    door.lineSetting = "";
    door.Start(kCall, {std::string("GLINTFIELD_COM1=") + c.line});
    ASSERT_TRUE(door.WaitForFile("err", "Waiting for a caller on ")) << "case=" << c.name;
    ASSERT_EQ(kill(door.pid, c.signal), 0);
    ExpectEnded(door, 1, "", c.name);
  }
}

// A caller who quits and hangs up at once, while the door still writes its last lines:
// the caller chose to leave, so the door ends as it does after any game (exit code 0).
TEST(HangUp, ACallerWhoQuitsAndHangsUpAtOnceEndsTheGameNormally) {
  DoorProcess door("quit-and-hang-up");
  door.Start(kCall);
  Answer(door);
  NoviceBoard(door, true);
  size_t before = door.received().size();
  door.Send("Q");
  ASSERT_TRUE(door.WaitFor("Abort this Grid?", before)) << door.File("err");
  before = door.received().size();
  door.Send("Y");
  // The door writes its last lines ("Game aborted.", the list): the caller is gone.
  ASSERT_TRUE(door.WaitFor("Game aborted.", before)) << door.File("err");
  door.HangUpAndListen();
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  EXPECT_TRUE(door.ReadToEnd(10)) << "the caller's line is still held open";
}

// A broken pipe's signal does not end the door: the caller plays on and quits.
TEST(HangUp, BrokenPipeSignalIsNoEnd) {
  DoorProcess door("sigpipe");
  door.Start(kCall);
  Answer(door);
  NoviceBoard(door, true);
  ASSERT_EQ(kill(door.pid, SIGPIPE), 0);
  size_t before = door.received().size();
  door.Send("Q");
  ASSERT_TRUE(door.WaitFor("Abort this Grid?", before)) << door.File("err");
  before = door.received().size();
  door.Send("Y");
  ASSERT_TRUE(door.WaitFor("Novice High Scores", before)) << door.File("err");
  door.Send("x");
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
}

// The sysop's own terminal: the door draws the local screen in it with its keys read
// raw; when the BBS hangs up on the door, the terminal is back in its line mode.
TEST(HangUp, TheSysopsTerminalIsPutBackAfterAHangUpSignal) {
  DoorProcess door("terminal");  // for its directory and program copy only
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(door.dir.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("GLINTFIELD_DRIVE_C", door.dir.c_str(), 1);
    setenv("GLINTFIELD_TIME", "1995-02-28T12:00:00", 1);
    execl(door.program.c_str(), door.program.c_str(), "SYSOP", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Reads what the program draws until pred holds or the program has closed the
  // terminal (a bound against a hang, not a timing); false when it closed it.
  std::string drawn;
  auto readUntil = [&](const std::function<bool()>& pred) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!pred() && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      drawn.append(buf, size_t(n));
    }
    return true;
  };
  auto lineMode = [&] {
    termios t{};
    return tcgetattr(master, &t) == 0 && (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  };
  EXPECT_TRUE(readUntil([&] { return drawn.find("Select A Skill Level:") != std::string::npos; }))
      << testsupport::Visible(drawn);
  EXPECT_FALSE(lineMode()) << "the door reads the sysop's keys raw";
  kill(pid, SIGHUP);
  EXPECT_FALSE(readUntil([] { return false; })) << "the program closed its terminal";
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_TRUE(lineMode()) << "the terminal is back in its line mode";
  close(master);
}

}  // namespace
