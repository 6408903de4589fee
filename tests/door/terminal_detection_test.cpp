#include "door/terminal_detection.h"

#include <gtest/gtest.h>

#include <string>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "platform/console.h"
#include "support/door_fixture.h"
#include "support/golden.h"
#include "support/screen.h"

namespace {

namespace console = platform::console;
using testsupport::ScreenRow;
using testsupport::scriptedCaller;

const std::string kQuery = "RIP?\x1b[!\r";
const std::string kErase = "\x1b[K";

class DetectRipTest : public testsupport::DoorTest {
 protected:
  struct Answer {
    bool rip;
    uint8_t major, minor, extra;
    double seconds;
  };
  Answer Detect() {
    Answer a{};
    int64_t start = m.clock.Now();
    a.rip = door::DetectRip(a.major, a.minor, a.extra, 2);
    a.seconds = double(m.clock.Now() - start) / platform::kUsPerSecond;
    return a;
  }
};

TEST_F(DetectRipTest, ARipTerminalIsFoundOnTheFirstAttemptWithItsVersion) {
  ConnectCaller();
  scriptedCaller().Answer(kQuery, "RIPSCRIP015400");
  Answer a = Detect();
  EXPECT_TRUE(a.rip);
  EXPECT_EQ(a.major, 1);
  EXPECT_EQ(a.minor, 54);
  EXPECT_EQ(a.extra, 0);
  EXPECT_EQ(scriptedCaller().fromDoor, kQuery + kErase);
  EXPECT_LT(a.seconds, 1.0);
}

TEST_F(DetectRipTest, ATerminalsOwnByteAfterItsReplyIsNotTakenAsAKey) {
  ConnectCaller();
  scriptedCaller().Answer(kQuery, std::string("RIPSCRIP015410\0", 15));
  Answer a = Detect();
  EXPECT_TRUE(a.rip);
  EXPECT_EQ(a.minor, 54);
  EXPECT_EQ(comm::CharReady(), 0) << "the trailing NUL is gone";
}

TEST_F(DetectRipTest, RepliesThatAreNotARipTerminalCostBothAttempts) {
  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"no reply", ""},
      {"major version 0", "RIPSCRIP000000"},
      {"lower case", "ripscrip015400"},
      {"line feed first", "\nRIPSCRIP015400"},
      {"echo of the query", "RIP?"},
      {"letter among the digits", "RIPSCRIP01A400"},
      {"cut short", "RIPSCRIP0154"},
  };
  for (const Case& c : cases) {
    scriptedCaller() = testsupport::ScriptedCaller{};
    ConnectCaller();
    if (!c.reply.empty()) scriptedCaller().Answer(kQuery, c.reply);
    Answer a = Detect();
    EXPECT_FALSE(a.rip) << "case=" << c.name;
    EXPECT_EQ(a.major, 0) << "case=" << c.name;
    EXPECT_EQ(scriptedCaller().fromDoor, kQuery + kErase + kQuery + kErase) << "case=" << c.name;
  }
}

TEST_F(DetectRipTest, SilenceWaitsThreeSecondsThenTwoAfterAPause) {
  ConnectCaller();
  Answer a = Detect();
  EXPECT_FALSE(a.rip);
  // 3 s, about 0.44 s of pause, 2 s; whole seconds of the time of day decide.
  EXPECT_GE(a.seconds, 4.4);
  EXPECT_LE(a.seconds, 5.6);
}

TEST_F(DetectRipTest, WithoutAnOpenPortNothingIsAsked) {
  uint8_t major = 9, minor = 9, extra = 9;
  EXPECT_FALSE(door::DetectRip(major, minor, extra, 2));
  EXPECT_EQ(major + minor + extra, 0);
  EXPECT_EQ(scriptedCaller().fromDoor, "");
}

TEST_F(DetectRipTest, ACarrierLostDuringTheQueryEndsTheProgram) {
  ConnectCaller();
  scriptedCaller().carrier = false;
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
  testsupport::FillScreenPattern();
  door::doorParams.userName = "Ada Byron";
  door::DrawBackdrop();

  EXPECT_EQ(testsupport::ScreenText(1, 24),
            "Local mode. Graphics are only available to callers with RIP terminals.\n" +
                std::string(23, '\n'));
  std::string status = " User: Ada Byron";
  status += std::string(40 - status.size(), ' ') + door::kMakerNotice;
  status += std::string(80 - status.size(), ' ');
  EXPECT_EQ(ScreenRow(25), status);
  EXPECT_EQ(testsupport::ScreenAttrs(25, 1, 2), "7070");
  EXPECT_EQ(testsupport::ScreenAttrs(25, 79, 80), "7070");
  EXPECT_EQ(ripOut, "");

  platform::console::WindowRect w = console::GetWindow();
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(console::TextAttr(), 0x0F);
}

TEST_F(BackdropTest, ControlCharactersInTheNameStayOffTheScreen) {
  door::doorParams.userName = "Eve\r\n\x1b[2J";
  door::DrawBackdrop();
  EXPECT_EQ(ScreenRow(25, 1, 17), " User: Eve   [2J ");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
}

TEST_F(BackdropTest, RipCallerGetsAFreshPatternedScreen) {
  ConnectCaller();
  door::doorParams.ripMode = true;
  door::doorParams.userName = "Ada|1K";
  door::DrawBackdrop();
  const std::string reset = "\x01|1K|w0000000000|v0000HR9P|W00|s2O443O2S0K442S0708";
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
  EXPECT_EQ(ScreenRow(25, 1, 16), " User: Ada Byron");
  // A clear screen and the line, in bright white on black; nothing of the status row.
  EXPECT_EQ(testsupport::Visible(scriptedCaller().fromDoor),
            testsupport::Visible("\x1b[0m\x1b[2J\x1b[1;1H\x1b[1m" + line));
  EXPECT_EQ(ripOut, "");
}

}  // namespace
