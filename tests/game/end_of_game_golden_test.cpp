// Whole RIPscrip streams of the end of a grid, kept as golden files.
#include "game/minefield_fixture.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/dos/dos.h"
#include "support/golden.h"
#include "support/rip_decoder.h"

namespace {

using namespace game;

// Draws for real: no watcher, the writer's output captured.
class GoldenStreamTest : public testsupport::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    presentationWatcher = nullptr;
    RipCaller(1, 54);
    door::doorParams.unlimitedTime = true;
  }
};

TEST_F(GoldenStreamTest, NoviceExplosionWithMarksRightAndWrong) {
  Lay(Novice, testsupport::kNoviceMarkedBoard);
  DrawScreen();
  testsupport::RipCapture capture;
  Uncover(3, 2);
  ASSERT_TRUE(minefield.gameOver);
  std::string stream = capture.Take();
  // The reveal draws one picture per kind and pastes the rest.
  EXPECT_EQ(testsupport::CountRip(stream, "RIP_QUERY"), 1 + 3 + 1);  // phaser, beeps, alarm
  testsupport::ExpectGolden("novice-explode.rip", stream);
}

class ScoresStreamTest : public GoldenStreamTest {
 protected:
  void SetUp() override {
    GoldenStreamTest::SetUp();
    OpenScoreDrive();
  }

  void Win(const std::string& name, int32_t seconds) {
    door::doorParams.userName = name;
    HighScoreEntry entry;
    NewHighScoreEntry(entry);
    entry.seconds = seconds;
    InsertHighScore(entry, Novice);
  }
};

TEST_F(ScoresStreamTest, NoviceListWithTheLastWinHighlighted) {
  minefield.skillLevel = Novice;
  Win("Ann Example", 35);
  Win("Bob Sample", 52);
  // A name that would be commands if it went out as it is: it must arrive as text.
  Win("Eve|1K\x07!\\", 61);
  Win("Carl Caller", 40);  // the last win, highlighted at position 2
  platform::keyboard::PushText("x");
  testsupport::RipCapture capture;
  ShowHighScores();
  std::string stream = capture.Take();
  EXPECT_NE(stream.find("Eve\\|1K \\!\\\\"), std::string::npos);  // the bell as a space
  EXPECT_EQ(stream.find('\x07'), std::string::npos);
  testsupport::ExpectGolden("scores.rip", stream);
}

}  // namespace
