// The host's signals as the machine meets them: a request to end or to break waits for
// an idle wait at a safe point, and the signals' handlers only make such requests.
#include "platform/core/host_signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/bios/console.h"
#include "support/machine_fixture.h"
#include "support/screen.h"

namespace {

using platform::Regs;

class HostSignalsTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    sigaction(SIGHUP, nullptr, &hangUpBefore_);
    sigaction(SIGTERM, nullptr, &stopBefore_);
  }
  // A run that a hang-up or a stop ended leaves those signals caught; the next test
  // starts as this one did.
  void TearDown() override {
    sigaction(SIGHUP, &hangUpBefore_, nullptr);
    sigaction(SIGTERM, &stopBefore_, nullptr);
    MachineTest::TearDown();
  }
  // Interrupt 16h function 01h, as a program polls the keyboard between its waits.
  void PollKeyboard() {
    Regs r;
    r.ah(0x01);
    m.Int(0x16, r);
  }
  // Waits as a program waits for a key: idle, then a look at the keyboard.
  void WaitForAKey(int turns = 5) {
    for (int i = 0; i < turns; ++i) {
      m.Idle();
      PollKeyboard();
    }
  }

 private:
  struct sigaction hangUpBefore_ {}, stopBefore_ {};
};

// Between two of its steps the program is waiting; in the middle of one it may be
// rewriting a file. So the end comes at an idle wait with interrupts enabled, and not
// at the many safe points of port I/O and pumps.
TEST_F(HostSignalsTest, RequestedEndWaitsForAnIdleWaitWithInterruptsEnabled) {
  std::vector<std::string> reached;
  int code = m.Run([&] {
    m.AddExitStep([&] { reached.push_back("exit step"); });
    m.RequestEnd(1);
    m.Pump();
    m.In(0x21);
    m.Out(0x80, 0);
    m.Delay(1000);
    reached.push_back("pumps and port I/O");
    m.Cli();
    m.Idle();
    reached.push_back("idle with interrupts disabled");
    m.Sti();
    m.Idle();
    reached.push_back("after an idle wait");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(reached, (std::vector<std::string>{"pumps and port I/O",
                                               "idle with interrupts disabled", "exit step"}));
}

// The run is ending already: an exit step that waits is not cut short, and the code
// the run ended with stands.
TEST_F(HostSignalsTest, EndRequestedWhileTheExitStepsRunIsLeftAlone) {
  bool stepFinished = false;
  int code = m.Run([&] {
    m.AddExitStep([&] {
      m.RequestEnd(1);
      m.Idle();
      stepFinished = true;
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(stepFinished);
}

TEST_F(HostSignalsTest, RequestedBreakIsCtrlBreakAtTheNextKeyRead) {
  testing::internal::CaptureStderr();
  int code = m.Run([&] {
    m.RequestBreak();
    m.Idle();
    WaitForAKey();
    ADD_FAILURE() << "the key read after the break went on";
  });
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 255);
  EXPECT_NE(testsupport::ScreenText().find("^C"), std::string::npos) << testsupport::ScreenText();
}

TEST_F(HostSignalsTest, HangUpStopAndInterruptEndTheRunAtTheNextWait) {
  struct Case {
    const char* name;
    int signal;
    int exitCode;
  } cases[] = {{"hang-up", SIGHUP, 1}, {"stop", SIGTERM, 1}, {"interrupt", SIGINT, 255}};
  for (const Case& c : cases) {
    m.Reset();
    platform::console::Start();
    platform::HostSignals signals(m);
    bool exitStepRan = false;
    testing::internal::CaptureStderr();
    int code = m.Run([&] {
      m.AddExitStep([&] { exitStepRan = true; });
      raise(c.signal);
      WaitForAKey();
      ADD_FAILURE() << "case=" << c.name << ": the run went on after the signal";
    });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.exitCode) << "case=" << c.name;
    EXPECT_TRUE(exitStepRan) << "case=" << c.name;
    EXPECT_EQ(log, c.signal == SIGINT ? "^C\n" : "") << "case=" << c.name;
  }
}

// A BBS that hangs up often sends SIGHUP twice (its own, then the kernel's as it closes
// the door's terminal). The second may come after the run has ended, while the process
// finishes: it must not take away the exit code the run ended with.
TEST_F(HostSignalsTest, AHangUpAfterTheRunEndedByOneDoesNothing) {
  for (int sig : {SIGHUP, SIGTERM}) {
    {
      platform::HostSignals signals(m);
      int code = m.Run([&] {
        raise(sig);
        WaitForAKey();
      });
      EXPECT_EQ(code, 1) << "signal " << sig;
    }
    raise(sig);  // with its default disposition, this would end the test program
    struct sigaction after {};
    sigaction(sig, nullptr, &after);
    EXPECT_NE(after.sa_handler, SIG_DFL) << "signal " << sig;
  }
}

// A write to a caller or log that went away is the write's failure, not the process's
// end; and once the machine lets go of the signals, their dispositions are as before.
TEST_F(HostSignalsTest, BrokenPipeIsIgnoredAndTheOldDispositionsComeBack) {
  struct sigaction before {};
  sigaction(SIGHUP, nullptr, &before);
  {
    platform::HostSignals signals(m);
    raise(SIGPIPE);  // would end this test program, were it not ignored
    int code = m.Run([&] { m.Idle(); });
    EXPECT_EQ(code, 0);
    struct sigaction during {};
    sigaction(SIGHUP, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler);
  }
  struct sigaction after {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

// Started under nohup (or by a BBS that shields its doors from the console's Ctrl-C),
// the door keeps the signal ignored.
TEST_F(HostSignalsTest, ASignalIgnoredByWhoeverStartedTheDoorStaysIgnored) {
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &before);
  {
    platform::HostSignals signals(m);
    int code = m.Run([&] {
      raise(SIGHUP);
      WaitForAKey();
    });
    EXPECT_EQ(code, 0);
  }
  struct sigaction after {};
  sigaction(SIGHUP, &before, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
