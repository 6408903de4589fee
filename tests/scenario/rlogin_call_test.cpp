// A door server's call: a member BBS's rlogin client brings a caller named "[TAG]name"
// to a door with no name on its command line. The name reaches the sysop's status row,
// the call log, the high-score file and the --scores report as it came; a caller from a
// BBS whose tag the sysop does not take is turned away before anything else is sent.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdio>
#include <string>
#include <utility>

#include "caller/call.h"
#include "support/door_process.h"

namespace {

using caller::Call;
using testsupport::DoorProcess;

const std::vector<std::string> kServerCall = {"-c1", "-s38400", "-t30"};

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(RloginCall, TheTaggedNameReachesTheStatusRowTheLogAndTheScores) {
  DoorProcess door("rlogin-win");
  std::string log = (door.dir / "log").string();
  // The clock runs ten times faster, as in the other whole calls.
  door.Start(kServerCall, {"GLINTFIELD_COM1=fd:3,rlogin", "GLINTFIELD_RLOGIN_TAGS=[AB],[CD]",
                           "GLINTFIELD_LOG=" + log, "GLINTFIELD_TIMESCALE=10"});
  Call call(Call::Terminal::kRip, /*seed=*/7);
  call.Adopt(std::exchange(door.callerFd, -1));
  std::string error;
  ASSERT_TRUE(call.Rlogin("[CD]Jane Caller", error)) << error << "\n" << door.File("err");
  ASSERT_TRUE(call.Answer()) << door.File("err");
  bool won = false;
  for (int played = 0; !won && played < 12; ++played) {
    if (played > 0) {
      ASSERT_TRUE(call.NewGame());
    }
    caller::GameResult g = call.Play(1);
    ASSERT_TRUE(g.finished) << "game " << played + 1;
    won = g.won;
  }
  ASSERT_TRUE(won) << "about four Novice games in five are won";
  // The caller hangs up at the finished grid: the sysop's screen stays as it was.
  shutdown(call.Descriptor(), SHUT_RDWR);
  EXPECT_EQ(door.Wait(), 1) << door.File("err");

  std::string screen = door.File("screen");
  ASSERT_EQ(screen.size(), 4000u);
  std::string status;
  for (int col = 0; col < 22; ++col) status += screen[(24 * 80 + col) * 2];
  EXPECT_EQ(status, " User: [CD]Jane Caller");

  std::string logged = door.File("log");
  EXPECT_NE(logged.find("rlogin: server user \"[CD]Jane Caller\", client user \"caller\", "
                        "terminal \"ansi-bbs/38400\"\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("call start: [CD]Jane Caller, RIPscrip 1.54, COM1 at 38400 bps\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("game: Novice, won in "), std::string::npos) << logged;

  std::string scores = door.ScoreFile();
  EXPECT_NE(scores.find("\x0F[CD]Jane Caller"), std::string::npos) << "length and name, as they came";
  std::string report =
      Output(door.program.string() + " --scores " + (door.dir / "GLINTFLD" / "TOKMA.HSC").string());
  EXPECT_NE(report.find(" 1. [CD]Jane Caller "), std::string::npos) << report;
}

TEST(RloginCall, ACallerFromABbsNotTakenHereHearsWhyAndNothingElse) {
  DoorProcess door("rlogin-refused");
  door.lineSetting = "";  // a setting names the line
  std::string log = (door.dir / "log").string();
  std::string port = std::to_string(testsupport::FreePort());
  door.Start(kServerCall, {"GLINTFIELD_COM1=listen:127.0.0.1:" + port + ",rlogin",
                           "GLINTFIELD_RLOGIN_TAGS=[AB]", "GLINTFIELD_LOG=" + log});
  Call call(Call::Terminal::kRip);
  std::string error;
  ASSERT_TRUE(call.ConnectWhenListening("127.0.0.1", port, error)) << error << "\n" << door.File("err");
  EXPECT_FALSE(call.Rlogin("[ZZ]Mallory", error));
  EXPECT_EQ(error, "the door refused the rlogin call: Glintfield: callers from your BBS are not "
                   "taken here");
  EXPECT_EQ(door.Wait(), 1) << door.File("err");
  call.ReadUntilQuiet(100);
  EXPECT_EQ(call.received(), "Glintfield: callers from your BBS are not taken here\r\n")
      << "no screen, no query";
  EXPECT_TRUE(call.LineClosed());
  const std::string why =
      "rlogin caller refused: the name \"[ZZ]Mallory\" has none of the tags of "
      "GLINTFIELD_RLOGIN_TAGS";
  EXPECT_NE(door.File("err").find("ERROR: " + why + "\n"), std::string::npos) << door.File("err");
  EXPECT_NE(door.File("log").find("call end: exit code 1, " + why + "\n"), std::string::npos)
      << door.File("log");
  EXPECT_EQ(door.ScoreFile(), "");
}

}  // namespace
