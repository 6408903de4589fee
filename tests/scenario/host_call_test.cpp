// Whole calls under the Corvane BBS host: the door started in the node's home
// directory without parameters, the host's resident service (GLINTFIELD_HOST) carrying
// the caller over a socket handed over as descriptor 3, the node's files made by the
// host files builder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "caller/call.h"
#include "host_files_builder.h"
#include "support/door_process.h"
#include "support/golden.h"

namespace {

using testsupport::DoorProcess;

const std::vector<std::string> kHostEnv = {"GLINTFIELD_HOST=fd:3"};

// CONFIG.CV2 and USER.CV2 in the node's home (the door's current directory).
void WriteNode(const DoorProcess& door, const hostfiles::NodeSettings& settings) {
  std::string error;
  std::string home = door.dir.string() + "/";
  ASSERT_TRUE(hostfiles::WriteBytes(home + "CONFIG.CV2", hostfiles::BuildConfig(settings), error));
  ASSERT_TRUE(hostfiles::WriteBytes(home + "USER.CV2", hostfiles::BuildUserFile(settings), error));
}

// A high-score file beside the program with one Novice win: Ada, 7 May 1994 at 21:05,
// 42 seconds; every other slot empty.
void WriteScoresWithOneWin(const DoorProcess& door) {
  constexpr size_t kSlot = 128, kDataStart = 12 + 129;
  std::string file(kDataStart + 30 * kSlot, '\0');
  file[0] = 10;  // header: tag 10, slot size 128, slots from 141
  file[2] = char(kSlot);
  file[4] = char(kDataStart);
  for (size_t s = 0; s < 30; ++s) file[kDataStart + s * kSlot] = char(255);
  std::string slot(kSlot, '\0');
  slot[1] = 3;
  slot.replace(2, 3, "Ada");
  slot[27] = 21;  // hour, minute, year, month, day
  slot[28] = 5;
  slot[29] = 94;
  slot[30] = 5;
  slot[31] = 7;
  slot[32] = 42;
  file.replace(kDataStart, kSlot, slot);
  std::ofstream(door.dir / "GLINTFLD" / "TOKMA.HSC", std::ios::binary) << file;
}

// Every byte the caller got is a RIPscrip line of the door's writer (a line start,
// commands, CR LF): nothing else, no ANSI echo of the local screen, reached it.
::testing::AssertionResult OnlyRipLines(const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (bytes[at] != '\x01' || end == std::string::npos || bytes.find("\x1b[", at) < end)
      return ::testing::AssertionFailure()
             << "not a RIPscrip line at byte " << at << ": "
             << testsupport::Visible(bytes.substr(at, 120));
    at = end + 2;
  }
  return ::testing::AssertionSuccess();
}

TEST(HostCall, ARipCallerPlaysThroughTheHostsServiceAndQuits) {
  DoorProcess door("host-rip");
  hostfiles::NodeSettings node;
  node.remote = true;
  node.rip = true;  // 1.54: the host has asked the terminal already
  node.userName = "Rip Caller";
  node.level = 255;
  node.logonHour = 11;
  node.logonMinute = 55;
  node.dayFirstDates = true;
  node.twentyFourHourTimes = true;
  WriteNode(door, node);
  WriteScoresWithOneWin(door);
  door.Start({}, kHostEnv);

  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << testsupport::Visible(door.received());
  size_t asked = door.received().size();
  door.Send("N");
  ASSERT_TRUE(door.WaitFor("<>- n/a -", asked))
      << "the board with the unlimited time of level 255:\n"
      << testsupport::Visible(door.received().substr(asked));
  size_t before = door.received().size();
  door.Send("\x0B" "0200:0116");  // a click on the top-left square
  door.Send("Q");
  ASSERT_GE(door.WaitForAny({"Abort this Grid?", "Exit the Game?"}, before), 0)
      << testsupport::Visible(door.received().substr(before));
  size_t confirm = door.received().size();
  door.Send("Y");
  ASSERT_TRUE(door.WaitFor("Novice High Scores", confirm)) << testsupport::Visible(door.received());
  // The host writes dates day first and times in 24-hour form.
  ASSERT_TRUE(door.WaitFor(" 7/05/94, 21:05", confirm)) << testsupport::Visible(door.received());
  door.Send("x");
  EXPECT_EQ(door.Wait(), 0) << door.File("err");

  EXPECT_EQ(door.received().find("RIP?"), std::string::npos) << "no terminal query";
  EXPECT_TRUE(OnlyRipLines(door.received()));
  EXPECT_NE(door.received().find("$RTW$"), std::string::npos) << "the text window back at the end";
}

// The caller tool's RIPscrip terminal under the host: nothing asks it for RIPscrip
// (the host has asked already), and it plays from the skill question on.
TEST(HostCall, TheCallerToolsRipTerminalPlaysUnderTheHost) {
  DoorProcess door("host-caller-tool");
  hostfiles::NodeSettings node;
  node.remote = true;
  node.rip = true;
  node.userName = "Tool Caller";
  node.level = 255;
  WriteNode(door, node);
  door.Start({}, kHostEnv);
  caller::Call call(caller::Call::Terminal::kRip, /*seed=*/7);
  call.Adopt(door.callerFd);
  door.callerFd = -1;  // the call has it now
  ASSERT_TRUE(call.Answer()) << door.File("err");
  caller::GameResult g = call.Play(1);
  EXPECT_TRUE(g.finished) << testsupport::Visible(call.received());
  ASSERT_TRUE(call.Quit()) << testsupport::Visible(call.received());
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
}

TEST(HostCall, ACallerWithoutRipscripSeesTheLocalScreenThroughTheHostsEcho) {
  DoorProcess door("host-ansi");
  hostfiles::NodeSettings node;
  node.remote = true;
  node.userName = "Ansi Caller";
  node.minutes = 30;
  node.logonHour = 11;
  node.logonMinute = 59;
  WriteNode(door, node);
  door.Start({}, kHostEnv);

  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << testsupport::Visible(door.received());
  size_t asked = door.received().size();
  door.Send("n");  // through the host's keyboard hook
  ASSERT_TRUE(door.WaitFor("This game has impressive graphic capabilities that require a RIP "
                           "terminal.",
                           asked))
      << testsupport::Visible(door.received().substr(asked));
  ASSERT_TRUE(door.WaitFor("Mines Left: 10", asked))
      << testsupport::Visible(door.received().substr(asked));
  size_t playing = door.received().size();
  door.Send("\x1b[B");  // a cursor key, as the caller's terminal sends it
  door.Send("q");
  ASSERT_GE(door.WaitForAny({"Abort this Grid?", "Exit the Game?"}, playing), 0)
      << testsupport::Visible(door.received().substr(playing));
  size_t confirm = door.received().size();
  door.Send("y");
  ASSERT_TRUE(door.WaitFor("Novice High Scores", confirm)) << testsupport::Visible(door.received());
  door.Send("x");
  EXPECT_EQ(door.Wait(), 0) << door.File("err");

  const std::string& got = door.received();
  EXPECT_EQ(got.find('\x01'), std::string::npos) << "no RIPscrip for this caller";
  EXPECT_EQ(got.find("User: Ansi Caller"), std::string::npos)
      << "the local status row stays local";
}

TEST(HostCall, ACallerWhoHangsUpEndsTheDoorWithCode1) {
  DoorProcess door("host-hang-up");
  hostfiles::NodeSettings node;
  node.remote = true;
  node.rip = true;
  node.userName = "Gone Soon";
  node.logonHour = 11;  // the clock stands at 12:00: an hour from 11:55 has not run out
  node.logonMinute = 55;
  WriteNode(door, node);
  door.Start({}, kHostEnv);
  ASSERT_TRUE(door.WaitFor("Select A Skill Level:")) << testsupport::Visible(door.received());
  door.HangUp();
  EXPECT_EQ(door.Wait(), 1) << door.File("err");
}

// The sysop at the node (no caller on it): the host's service is loaded without a
// line, the keys come from the local keyboard, piped here. When they run out the run
// ends as at Ctrl-Break, leaving the board and its status row on the screen.
TEST(HostCall, WithNoCallerOnTheNodeTheSysopPlaysLocally) {
  DoorProcess door("host-sysop");
  hostfiles::NodeSettings node;
  node.callerOnNode = false;
  node.userRecord = 7;  // present, but no caller's record is read
  node.userRecords = 1;
  node.userName = "Somebody Else";
  WriteNode(door, node);
  std::ofstream(door.dir / "keys") << "N";
  std::string d = door.dir.string();
  std::string command = "cd '" + d + "' && GLINTFIELD_HOST=none GLINTFIELD_DRIVE_C='" + d +
                        "' GLINTFIELD_SCREEN_DUMP='" + d +
                        "/screen' GLINTFIELD_TIME=1995-02-28T12:00:00 timeout -s KILL 120 '" +
                        door.program.string() + "' <keys >out 2>err";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 255) << door.File("err");
  std::string screen = door.File("screen");
  ASSERT_EQ(screen.size(), 4000u);
  std::string text;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) text += screen[(row * 80 + col) * 2];
    text += '\n';
  }
  EXPECT_NE(text.find("Local mode. Graphics are only available to callers with RIP terminals."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Mines Left:"), std::string::npos) << text;
  EXPECT_EQ(text.substr(24 * 81, 12), " User: SYSOP") << text;
}

}  // namespace
