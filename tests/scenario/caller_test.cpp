// The caller tool's player against the door over TCP: it reads the board from the
// door's own output (RIPscrip commands, or the ANSI screen it keeps) and wins Novice
// games on its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "caller/call.h"
#include "support/door_process.h"

namespace {

class CallerTool : public testing::TestWithParam<caller::Call::Terminal> {};

TEST_P(CallerTool, WinsNoviceGamesOverTcp) {
  testsupport::DoorProcess door(GetParam() == caller::Call::Terminal::kRip ? "caller-rip"
                                                                           : "caller-ansi");
  door.lineSetting = "";  // a setting names the line
  std::string port = std::to_string(testsupport::FreePort());
  // The clock runs ten times faster: an ANSI terminal's unanswered queries pass quickly.
  door.Start({"-c1", "-s38400", "-t60", "Caller", "Bot"},
             {"GLINTFIELD_COM1=listen:127.0.0.1:" + port, "GLINTFIELD_TIMESCALE=10"});
  caller::Call call(GetParam(), /*seed=*/7);
  std::string error;
  bool connected = false;
  for (int i = 0; i < 500 && !connected; ++i) {
    connected = call.Connect("127.0.0.1", port, error);
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(connected) << error << "\n" << door.File("err");
  ASSERT_TRUE(call.Answer()) << door.File("err");

  // About four games in five are won: twelve tries win one unless the solver is broken.
  int won = 0, played = 0;
  while (won < 2 && played < 12) {
    if (played > 0) {
      ASSERT_TRUE(call.NewGame());
    }
    caller::GameResult g = call.Play(1);
    ++played;
    ASSERT_TRUE(g.finished) << "game " << played << " did not come to an end";
    if (g.won) {
      ++won;
      EXPECT_GE(g.doorSeconds, 0);
      EXPECT_FALSE(g.moveMilliseconds.empty());
    }
  }
  EXPECT_EQ(won, 2) << "in " << played << " games";
  ASSERT_TRUE(call.Quit());
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  std::string scores = door.ScoreFile();
  ASSERT_EQ(scores.size(), 3981u);
  EXPECT_EQ(scores[141], '\0') << "the first Novice slot holds a win";
  EXPECT_EQ(scores[141 + 128], '\0') << "and so does the second";
}

INSTANTIATE_TEST_SUITE_P(Terminals, CallerTool,
                         testing::Values(caller::Call::Terminal::kRip,
                                         caller::Call::Terminal::kAnsi),
                         [](const testing::TestParamInfo<caller::Call::Terminal>& i) {
                           return i.param == caller::Call::Terminal::kRip ? "Rip" : "Ansi";
                         });

}  // namespace
