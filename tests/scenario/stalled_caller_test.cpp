// The caller stops reading in the middle of an Expert game, its carrier up (a frozen
// terminal, a modem holding the line): the door's output piles up until the UART's ring
// is full and the door waits to send. Left alone, the door ends the call after the
// caller's inactivity limit of 5 minutes as a lost carrier ends it (exit code 1, the
// exit steps run, the log says why); the BBS hanging up (SIGHUP) and the sysop's
// Ctrl-Break (SIGINT) end it at once. A RIPscrip caller and a caller without it; the
// high-score file is as it was each time.
//
// A caller who stops reading and typing at a key wait is gone as soon: with output of
// the door's still waiting there, after the limit; with all of it taken, after the
// inactivity time-out's question, whose output then waits, and the limit once more.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <ostream>
#include <string>
#include <vector>

#include "call_in_process.h"
#include "comm/port_service.h"
#include "door/call_log.h"
#include "platform/core/host_signals.h"
#include "support/virtual_deadline.h"

namespace {

using platform::kUsPerSecond;

struct Case {
  const char* name;
  bool rip;
  int signal;  // raised 10 seconds into the stall; 0 none
  int code;
  int64_t endsWithinUs;  // after the caller stops reading
  const char* cause;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A call whose log the test reads.
template <typename Param>
class LoggedCall : public scenario::InProcessCall, public testing::WithParamInterface<Param> {
 protected:
  void TearDown() override {
    unsetenv(door::kLogSetting);
    InProcessCall::TearDown();
  }
};

using StalledCaller = LoggedCall<Case>;

TEST_P(StalledCaller, EndsTheCall) {
  const Case& c = GetParam();
  Prepare();
  line->answersRip = c.rip;
  const std::string scores = scenario::ScoreFileWith({{3, 1, "Kim", 99}});
  WriteFile("GLINTFLD/TOKMA.HSC", scores);
  std::string log = (dir / "calls.log").string();
  setenv(door::kLogSetting, log.c_str(), 1);
  platform::HostSignals signals(m);

  // A few moves into the game the caller's terminal stops reading; the caller's keys
  // still come.
  int64_t stalledAt = -1;
  bool raised = false;
  platform::Registration stall = m.AddPump([&] {
    if (stalledAt < 0 && waits >= 6) {
      line->room = 0;
      stalledAt = m.clock.Now();
    }
    if (c.signal != 0 && stalledAt >= 0 && !raised && m.clock.Now() > stalledAt + 10 * kUsPerSecond) {
      raised = true;
      raise(c.signal);
    }
  });
  int code = -1;
  ASSERT_TRUE(testsupport::RunsWithin(1200, [&] {
    code = Run({"-c1", "-s38400", "-t60", "Stalled", "Caller"},
               {scenario::Keys("skill question", {"E"}), scenario::Win(c.rip),
                scenario::Keys("quit", {"Q", "Y", "x"})});
  }));
  ASSERT_GE(stalledAt, 0) << "the caller read to the end";
  int64_t took = m.clock.Now() - stalledAt;
  EXPECT_EQ(code, c.code);
  EXPECT_LE(took, c.endsWithinUs);
  if (c.signal == 0) {
    EXPECT_GE(took, 299 * kUsPerSecond) << "a short stall never ends a call";
  }
  EXPECT_FALSE(steps.empty()) << "the door did not wait for output: the test needs a longer game";
  EXPECT_EQ(m.In(0x3F9), 0) << "the exit steps closed the port";
  EXPECT_EQ(ReadFile("GLINTFLD/TOKMA.HSC"), scores);
  std::string lines = ReadFile("calls.log");
  EXPECT_TRUE(lines.ends_with(": call end: exit code " + std::to_string(c.code) + ", " + c.cause + "\n"))
      << lines;
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StalledCaller,
    testing::Values(
        Case{"Rip", true, 0, 1, 310 * kUsPerSecond, "the caller took no output for 5 minutes"},
        Case{"Ansi", false, 0, 1, 310 * kUsPerSecond, "the caller took no output for 5 minutes"},
        Case{"RipHangUp", true, SIGHUP, 1, 25 * kUsPerSecond, "stopped"},
        Case{"AnsiHangUp", false, SIGHUP, 1, 25 * kUsPerSecond, "stopped"},
        Case{"RipCtrlBreak", true, SIGINT, 255, 15 * kUsPerSecond, "Ctrl-Break"},
        Case{"AnsiCtrlBreak", false, SIGINT, 255, 15 * kUsPerSecond, "Ctrl-Break"}),
    [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

struct Quiet {
  const char* name;
  bool rip;
  const char* lastKey;  // typed as the terminal stops reading ("" none)
  int64_t endsFromUs, endsWithinUs;  // after the caller fell quiet
};
void PrintTo(const Quiet& c, std::ostream* os) { *os << c.name; }

using QuietCaller = LoggedCall<Quiet>;

TEST_P(QuietCaller, IsGoneAfterTheLimit) {
  const Quiet& c = GetParam();
  Prepare();
  line->answersRip = c.rip;
  std::string log = (dir / "calls.log").string();
  setenv(door::kLogSetting, log.c_str(), 1);

  // A few moves into a Novice game, at a key wait, the terminal stops reading; the
  // caller types its last key, if any, and nothing more.
  int64_t quietAt = -1;
  bool outputWaited = false;
  scenario::Step fallsQuiet{"falls quiet", [&]() -> scenario::Key {
                              if (quietAt >= 0) {
                                // A key wait after the last key: what the door sent last
                                // still waits when it is that key's answer.
                                if (*c.lastKey) outputWaited = outputWaited || !comm::OutputEmpty();
                                return std::string();
                              }
                              line->room = 0;
                              quietAt = m.clock.Now();
                              return std::string(c.lastKey);
                            }};
  int code = -1;
  ASSERT_TRUE(testsupport::RunsWithin(3600, [&] {
    // Unlimited time: the remaining-time button, redrawn each minute, would be output
    // that waits too.
    code = Run({"-c1", "-s38400", "Quiet", "Caller"},
               {scenario::Keys("skill question", {"N"}), scenario::Keys("moves", {"\r", "\r"}),
                fallsQuiet});
  }));
  ASSERT_GE(quietAt, 0);
  if (*c.lastKey) {
    EXPECT_TRUE(outputWaited) << "the test needs output waiting at a key wait";
  }
  int64_t took = m.clock.Now() - quietAt;
  EXPECT_EQ(code, 1);
  EXPECT_GE(took, c.endsFromUs);
  EXPECT_LE(took, c.endsWithinUs);
  std::string lines = ReadFile("calls.log");
  EXPECT_TRUE(lines.ends_with(": call end: exit code 1, the caller took no output for 5 minutes\n"))
      << lines;
}

INSTANTIATE_TEST_SUITE_P(
    Waits, QuietCaller,
    testing::Values(
        Quiet{"RipOutputWaitsAtAKeyWait", true, "\x17", 299 * kUsPerSecond, 302 * kUsPerSecond},
        Quiet{"AnsiOutputWaitsAtAKeyWait", false, "\x17", 299 * kUsPerSecond, 302 * kUsPerSecond},
        // The time-out comes after 5,400 ticks (296.6 seconds).
        Quiet{"RipInTheTimeOutsQuestion", true, "", 595 * kUsPerSecond, 599 * kUsPerSecond},
        Quiet{"AnsiInTheTimeOutsQuestion", false, "", 595 * kUsPerSecond, 599 * kUsPerSecond}),
    [](const testing::TestParamInfo<Quiet>& i) { return std::string(i.param.name); });

}  // namespace
