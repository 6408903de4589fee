#include "door/terminal_detection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "platform/bios/console.h"
#include "support/door_fixture.h"
#include "support/golden.h"
#include "support/screen.h"
#include "support/virtual_deadline.h"

namespace {

namespace console = platform::console;
using testsupport::ScreenRow;
using testsupport::scriptedCaller;

const std::string kRipQuery = "RIP?\x1b[!\r";
const std::string kQuery = kRipQuery + "\x1b[6n";  // and where is the cursor?
// Kept apart from kQuery because a terminal answers at the query's last byte, the 'n', before the
// erase has been sent.
const std::string kErase = "\x1b[K";

// What the door sends for n attempts.
std::string Attempts(int n) {
  std::string sent;
  for (int i = 0; i < n; ++i) sent += kQuery + kErase;
  return sent;
}

// A terminal whose answer to each query comes in pieces, each piece the given
// milliseconds after the query went out (on the virtual clock).
class TimedTerminal : public testsupport::ScriptedBackEnd {
 public:
  struct Piece {
    int ms;
    std::string bytes;
  };
  // Queries beyond the end of this list get no answer.
  std::vector<std::vector<Piece>> answers;  // one for each query, in order

  // Pieces move only when the door polls, so a piece due at 40 ms shows up at the first poll at or
  // after that time.
  uint8_t CharReady() override {
    Deliver();
    return ScriptedBackEnd::CharReady();
  }
  void SendChar(uint8_t c) override {
    ScriptedBackEnd::SendChar(c);
    if (!scriptedCaller().fromDoor.ends_with(kQuery) || queries_ >= answers.size()) return;
    int64_t now = platform::machine().clock.Now();
    // The clock counts microseconds: a piece at 40 ms is due 40000 after now.
    for (const Piece& p : answers[queries_]) due_.push_back({now + p.ms * 1000, p.bytes});
    ++queries_;
  }

 private:
  void Deliver() {
    int64_t now = platform::machine().clock.Now();
    // The predicate also delivers: what is due is sent and dropped in one pass. Pieces that fall
    // due between two polls arrive together, in their order.
    std::erase_if(due_, [&](const std::pair<int64_t, std::string>& d) {
      if (d.first > now) return false;
      scriptedCaller().Send(d.second);
      return true;
    });
  }
  size_t queries_ = 0;
  std::vector<std::pair<int64_t, std::string>> due_;  // kept in the order of arrival
};

class DetectRipTest : public testsupport::DoorTest {
 protected:
  struct Answer {
    bool rip;
    uint8_t major, minor, extra;
    double seconds;
  };
  // The last argument is the number of attempts allowed. The time is taken from the virtual clock,
  // so it measures the door's waits and not the speed of the host.
  Answer Detect() {
    Answer a{};
    int64_t start = m.clock.Now();
    a.rip = door::DetectRip(a.major, a.minor, a.extra, 2);
    a.seconds = double(m.clock.Now() - start) / platform::kUsPerSecond;
    return a;
  }
  // The timed terminal on port 1.
  void ConnectTerminal() {
    // A new terminal starts again at its first answer with nothing pending. It also has an empty
    // answer list, so a test must set answers after this call.
    terminal = TimedTerminal{};
    comm::SetBackEnd(comm::InternalUart, &terminal);
    comm::OpenPort(1, 5, 0, 0);
    door::doorParams.remote = true;
  }
  TimedTerminal terminal;
};

// The digits are read in pairs: 015400 gives major 1, minor 54 and extra 0. The position report
// ends the attempt, hence the short time.
TEST_F(DetectRipTest, ARipTerminalIsFoundOnTheFirstAttemptWithItsVersion) {
  ConnectCaller();
  scriptedCaller().Answer(kQuery, "RIPSCRIP015400\x1b[1;1R");
  Answer a = Detect();
  EXPECT_TRUE(a.rip);
  EXPECT_EQ(a.major, 1);
  EXPECT_EQ(a.minor, 54);
  EXPECT_EQ(a.extra, 0);
  EXPECT_EQ(scriptedCaller().fromDoor, Attempts(1));
  EXPECT_LT(a.seconds, 0.2);
}

// Whatever the terminal answers, once the detection is over the next byte the door reads
// is a key the caller typed: no piece of an answer is left for the game.
TEST_F(DetectRipTest, EveryAnswerIsReadToItsEndAndNoneReachesAKeyRead) {
  using Piece = TimedTerminal::Piece;
  const std::string report = "\x1b[24;1R";
  struct Case {
    const char* name;
    std::vector<std::vector<Piece>> answers;
    bool rip;
    int minor;
    int attempts;
    double atMostSeconds;
  };
  // The last two values are the attempts used and the most seconds they may take. Strings with a
  // NUL are built with their length (14 characters and the NUL make 15), since a plain literal
  // would end at the NUL.
  const Case cases[] = {
      {"ANSI: the position report", {{{40, report}}}, false, 0, 1, 0.2},
      {"ANSI: the report split across reads",
       {{{40, "\x1b[2"}, {90, "4"}, {150, ";1R"}}},
       false, 0, 1, 0.3},
      {"ANSI: the report over a slow line", {{{800, report}}}, false, 0, 1, 1.0},
      {"RIPscrip: the reply in pieces, then the report in two",
       {{{20, "RIPSC"}, {60, "RIP01"}, {100, "5410"}, {130, "\x1b[1"}, {160, ";1R"}}},
       true, 54, 1, 0.3},
      {"RIPscrip: a NUL of the terminal's own between reply and report",
       {{{20, std::string("RIPSCRIP015410\0", 15)}, {200, report}}},
       true, 54, 1, 0.4},
      {"RIPscrip: no answer to the position query (waits half a second)",
       {{{20, std::string("RIPSCRIP015400\0", 15)}}},
       true, 54, 1, 0.6},
      {"an echo of each query, then its report",
       {{{10, kQuery}, {60, report}}, {{10, kQuery}, {60, report}}},
       false, 0, 2, 1.0},
      {"line noise, then RIPscrip at the second attempt",
       {{{10, "\nRIPSCRIP015400" + report}}, {{10, "RIPSCRIP015300" + report}}},
       true, 53, 2, 1.0},
  };
  for (const Case& c : cases) {
    scriptedCaller() = testsupport::ScriptedCaller{};
    ConnectTerminal();
    terminal.answers = c.answers;
    Answer a = Detect();
    EXPECT_EQ(a.rip, c.rip) << "case=" << c.name;
    EXPECT_EQ(a.minor, c.minor) << "case=" << c.name;
    EXPECT_EQ(scriptedCaller().fromDoor, Attempts(c.attempts)) << "case=" << c.name;
    EXPECT_LE(a.seconds, c.atMostSeconds) << "case=" << c.name;
    // Input is read in order, so a leftover byte of an answer would come out of GetKey before this
    // 'n'. The check after it finds bytes that arrived behind the key.
    scriptedCaller().Send("n");
    EXPECT_EQ(door::GetKey(), 'n') << "case=" << c.name;
    EXPECT_EQ(comm::CharReady(), 0) << "case=" << c.name;
  }
}

TEST_F(DetectRipTest, RepliesThatAreNotARipTerminalCostBothAttempts) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"no reply", ""},
      {"major version 0", "RIPSCRIP000000"},
      {"major version 0, then the report", "RIPSCRIP000000\x1b[1;1R"},
      {"lower case", "ripscrip015400"},
      {"line feed first", "\nRIPSCRIP015400"},
      {"echo of the query", "RIP?"},
      {"letter among the digits", "RIPSCRIP01A400"},
      {"cut short", "RIPSCRIP0154"},
      {"cut short by the report", "RIPSCRIP0154\x1b[1;1R"},
      {"an escape sequence that is no report", "\x1b[?1;2c"},
  };
  for (const Case& c : cases) {
    scriptedCaller() = testsupport::ScriptedCaller{};
    ConnectCaller();
    // For silence no answer is set up at all.
    if (!c.reply.empty()) scriptedCaller().Answer(kQuery, c.reply);
    Answer a = Detect();
    EXPECT_FALSE(a.rip) << "case=" << c.name;
    EXPECT_EQ(a.major, 0) << "case=" << c.name;
    EXPECT_EQ(scriptedCaller().fromDoor, Attempts(2)) << "case=" << c.name;
  }
}

TEST_F(DetectRipTest, SilenceWaitsThreeSecondsThenTwoAfterAPause) {
  ConnectCaller();
  Answer a = Detect();
  EXPECT_FALSE(a.rip);
  // 3 s, about 0.44 s of pause, 2 s; whole seconds of the time of day decide.
  EXPECT_GE(a.seconds, 4.4);
  // The nominal sum is 3 + 0.44 + 2 = 5.44 s. A second lost to whole-second counting makes it
  // 4.44, still above the lower bound.
  EXPECT_LE(a.seconds, 5.6);
}

// A terminal that keeps sending from its first byte (NULs, or a cursor key held down):
// the line is never quiet, and every wait of the detection ends by its time all the
// same. The waits for a quiet line share their 10 seconds (11 as whole seconds count),
// and each attempt reads for its 3 seconds at most, 0.44 seconds apart.
TEST_F(DetectRipTest, ALineThatNeverStopsSendingIsDetectedWithinItsTime) {
  class NeverQuiet : public testsupport::ScriptedBackEnd {
   public:
    std::string noise;
    uint8_t CharReady() override {
      // Refilled only when drained, so the queue stays short while a read after this poll still
      // finds a byte.
      if (scriptedCaller().toDoor.empty()) scriptedCaller().Send(noise);
      return 1;
    }
  };
  struct Case {
    const char* name;
    std::string noise;
  } cases[] = {
      {"NULs", std::string(1, '\0')},
      {"a cursor key held down", "\x1b[A"},
  };
  for (const Case& c : cases) {
    scriptedCaller() = testsupport::ScriptedCaller{};
    NeverQuiet terminal;
    terminal.noise = c.noise;
    comm::SetBackEnd(comm::InternalUart, &terminal);
    comm::OpenPort(1, 5, 0, 0);
    door::doorParams.remote = true;
    Answer a;
    // An ASSERT, because the answer is filled in only if Detect returns; the checks below must not
    // read it otherwise.
    ASSERT_TRUE(testsupport::RunsWithin(60, [&] { a = Detect(); })) << "case=" << c.name;
    EXPECT_FALSE(a.rip) << "case=" << c.name;
    EXPECT_EQ(scriptedCaller().fromDoor, Attempts(2)) << "case=" << c.name;
    EXPECT_GE(a.seconds, 10.0) << "case=" << c.name;
    // 11 s for the quiet line, two reads of 3 s and the 0.44 s pause come to 17.44 s.
    EXPECT_LE(a.seconds, 18.0) << "case=" << c.name;
    // The terminal is local to this turn of the loop, so the port is closed before it is
    // destroyed.
    comm::ClosePort();
  }
}

TEST_F(DetectRipTest, WithoutAnOpenPortNothingIsAsked) {
  // Starting at 9 shows that the outputs are cleared even when no query is sent. The values are
  // unsigned, so a sum of 0 means all three are 0.
  uint8_t major = 9, minor = 9, extra = 9;
  EXPECT_FALSE(door::DetectRip(major, minor, extra, 2));
  EXPECT_EQ(major + minor + extra, 0);
  EXPECT_EQ(scriptedCaller().fromDoor, "");
}

TEST_F(DetectRipTest, ACarrierLostDuringTheQueryEndsTheProgram) {
  ConnectCaller();
  scriptedCaller().carrier = false;
  // Detect does not return here: the program ends inside it with code 1.
  EXPECT_EQ(ExitCodeOf([&] { Detect(); }), 1);
}

TEST_F(DetectRipTest, QuietLineSwallowsWhatTheCallerKeepsSending) {
  ConnectCaller();
  scriptedCaller().Send("line noise");
  door::QuietLine();
  EXPECT_TRUE(scriptedCaller().toDoor.empty());
}

using BackdropTest = testsupport::DoorTest;

TEST_F(BackdropTest, LocalScreenGetsTheExplanationAndTheStatusRow) {
  // With the screen filled beforehand, the blank rows below prove that the backdrop clears it.
  testsupport::FillScreenPattern();
  door::doorParams.userName = "Ada Byron";
  door::DrawBackdrop();

  EXPECT_EQ(testsupport::ScreenText(1, 24),
            "Local mode. Graphics are only available to callers with RIP terminals.\n" +
                std::string(23, '\n'));
  std::string status = " User: Ada Byron";
  // Padding the name to 40 columns puts the notice at column 41; the rest is blank up to column
  // 80.
  status += std::string(40 - status.size(), ' ') + door::kMakerNotice;
  status += std::string(80 - status.size(), ' ');
  EXPECT_EQ(ScreenRow(25), status);
  EXPECT_EQ(testsupport::ScreenAttrs(25, 1, 2), "7070");
  EXPECT_EQ(testsupport::ScreenAttrs(25, 79, 80), "7070");
  EXPECT_EQ(ripOut, "");

  platform::console::WindowRect w = console::GetWindow();
  EXPECT_EQ(w.top, 1);
  // The window stops at row 24, so later output cannot scroll the status row away.
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(console::TextAttr(), 0x0F);
}

TEST_F(BackdropTest, ControlCharactersInTheNameStayOffTheScreen) {
  door::doorParams.userName = "Eve\r\n\x1b[2J";
  door::DrawBackdrop();
  // CR, LF and Esc turn into one blank apiece, which gives the three spaces; the printable "[2J"
  // stays. The blank row 24 checks that the name caused no line break or scrolling.
  EXPECT_EQ(ScreenRow(25, 1, 17), " User: Eve   [2J ");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
}

TEST_F(BackdropTest, RipCallerGetsAFreshPatternedScreen) {
  ConnectCaller();
  door::doorParams.ripMode = true;
  // The bar starts a RIPscrip command, so a name like this could act as one if it were sent to the
  // caller.
  door::doorParams.userName = "Ada|1K";
  door::DrawBackdrop();
  const std::string reset = "\x01|1K|w0000000000|v0000HR9P|W00|s2O443O2S0K442S0708";
  // Only the beginning is compared; the drawing that follows is left open.
  EXPECT_EQ(ripOut.substr(0, reset.size()), reset);
  EXPECT_EQ(ripOut.find("Ada"), std::string::npos);  // the name stays local
  EXPECT_EQ(ScreenRow(1),
            "This is a crude representation of the graphics display presented to the user.   ");
}

TEST_F(BackdropTest, AnsiCallerIsToldAboutRipButNotShownTheStatusRow) {
  ConnectCaller();
  comm::InstallConsoleHooks();
  scriptedCaller().fromDoor.clear();  // the installation's scroll region
  door::doorParams.userName = "Ada Byron";
  console::SetTextAttr(0x0F);  // as the door's start-up leaves it
  door::DrawBackdrop();
  const std::string line =
      "This game has impressive graphic capabilities that require a RIP terminal.";
  EXPECT_EQ(ScreenRow(1), line + std::string(6, ' '));
  // The row is on the local screen, while the comparison of the sent bytes below shows that the
  // caller did not get it.
  EXPECT_EQ(ScreenRow(25, 1, 16), " User: Ada Byron");
  // A clear screen and the line, in bright white on black; nothing of the status row.
  EXPECT_EQ(testsupport::Visible(scriptedCaller().fromDoor),
            testsupport::Visible("\x1b[0m\x1b[2J\x1b[1;1H\x1b[1m" + line));
  EXPECT_EQ(ripOut, "");
}

}  // namespace
