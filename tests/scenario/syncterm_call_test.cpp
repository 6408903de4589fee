// A caller in a RIPscrip terminal that behaves as SyncTERM 1.10a does: it writes $XY$ in
// hexadecimal and sends Space as a plain key, not as the hotkey button's command. Its
// clicks are the door's own host commands expanded as that terminal expands them, so a
// win (every mine marked) shows that clicks uncover and that Space switches them to
// marking.
#include <gtest/gtest.h>

#include <string>

#include "caller/call.h"
#include "support/door_process.h"

namespace {

TEST(SynctermCall, WinsNoviceWithClicksAndSpaceSwitchedMarks) {
  testsupport::DoorProcess door("syncterm");
  door.Start({"-c1", "-s38400", "-t60", "Sync", "Caller"});
  caller::Call call(caller::Call::Terminal::kSyncterm, /*seed=*/5);
  call.Adopt(door.callerFd);
  door.callerFd = -1;  // the call reads and closes it now
  ASSERT_TRUE(call.Answer()) << door.File("err");

  // About four games in five are won: twelve tries win one unless something is broken.
  int played = 0;
  bool won = false;
  while (!won && played < 12) {
    if (played > 0) ASSERT_TRUE(call.NewGame());
    caller::GameResult g = call.Play(1);
    ++played;
    ASSERT_TRUE(g.finished) << "game " << played << " did not come to an end";
    won = g.won;
  }
  ASSERT_TRUE(won) << "in " << played << " games";
  EXPECT_NE(call.received().find("<>Click to mark"), std::string::npos);

  ASSERT_TRUE(call.Quit());
  EXPECT_EQ(door.Wait(), 0) << door.File("err");
  std::string scores = door.ScoreFile();
  ASSERT_EQ(scores.size(), 3981u);
  EXPECT_EQ(scores[141], '\0') << "the first Novice slot holds the win";
}

}  // namespace
