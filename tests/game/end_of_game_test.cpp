// The explosion and the win, with their sounds, in the order the caller hears them.
#include <stdlib.h>

#include <cstdio>
#include <fstream>

#include "door/call_log.h"
#include "files/files_fixture.h"
#include "game/end_of_game.h"
#include "game/minefield_fixture.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/dos/dos.h"

namespace {

using namespace game;
using Strings = std::vector<std::string>;

// (3, 2) explodes. In reveal order: (0,0) (1,0)x (2,0) (4,0) | (0,1)x (0,3) (4,5) (0,7)
// | (6,7).
const Strings& kLoser = testsupport::kNoviceMarkedBoard;

// The squares come row by row, left to right. The last number is 1 for the two squares that end up
// as X on the board and 2 for the rest. The two squares shown as M at the end, (3,0) and (7,3),
// get no DrawCell at all.
const Strings kReveals = {"DrawCell 0,0,2", "DrawCell 1,0,1", "DrawCell 2,0,2",
                          "DrawCell 4,0,2", "DrawCell 0,1,1", "DrawCell 0,3,2",
                          "DrawCell 4,5,2", "DrawCell 0,7,2", "DrawCell 6,7,2"};

class EndOfGameTest : public testsupport::RulesTest {};

TEST_F(EndOfGameTest, ExplosionBeepsBeforeEveryFourthRevealThenPlaysTheClosingSound) {
  struct Case {
    const char* name;
    bool rip;
    uint8_t major, minor;
    std::string opening, beep;
    // Sounds expected after the last reveal: a single alarm for 1.54, five beeps for the other
    // callers.
    Strings closing;
  } cases[] = {
      {"RIPscrip 1.54", true, 1, 54, "$PHASER$", "$BLIP$", {"$ALARM$"}},
      {"RIPscrip 1.52", true, 1, 52, "$MUSIC$", "$BLIP$", Strings(5, "$BLIP$")},
      {"RIPscrip 2.00", true, 2, 0, "$MUSIC$", "$BLIP$", Strings(5, "$BLIP$")},
      {"no RIPscrip", false, 0, 0, "", "BEL", Strings(5, "BEL")},
  };
  for (const Case& k : cases) {
    // Cleared on each pass, or the last case, which never calls RipCaller, would still run in the
    // RIPscrip mode of the case before it.
    door::doorParams.ripMode = false;
    if (k.rip) RipCaller(k.major, k.minor);
    Lay(Novice, kLoser);
    TakeLog();
    Explode(3, 2);

    Strings expected = {"DrawCell 3,2,1", "ShowStatus 1 Blammo!"};
    // Without RIPscrip there is no opening sound, so the list must not gain an empty entry that
    // the log would never match.
    if (!k.opening.empty()) expected.push_back(k.opening);
    for (size_t i = 0; i < kReveals.size(); ++i) {
      // With nine reveals this holds for i = 0, 4 and 8, so three beeps come, before the first,
      // fifth and ninth squares.
      if (i % 4 == 0) expected.push_back(k.beep);
      expected.push_back(kReveals[i]);
    }
    expected.insert(expected.end(), k.closing.begin(), k.closing.end());
    EXPECT_EQ(TakeLog(), expected) << k.name;
    EXPECT_TRUE(minefield.gameOver) << k.name;
    EXPECT_EQ(Board(), (Strings{
                           "#X#M#...",  //
                           "X.......",  //
                           "...!....",  //
                           "#......M",  //
                           "........",  //
                           "....#...",  //
                           "........",  //
                           "#.....#.",  //
                       }))
        << k.name;
  }
}

// A win, with the high-score file in a directory of its own.
class CelebrateWinTest : public testsupport::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    OpenScoreDrive();
    door::doorParams.userName = "Alice";
  }

  // A Novice grid won after the given seconds of play.
  void WinAfter(int32_t seconds) {
    Lay(Novice, {"M0000000", "00000000", "00000000", "00000000", "00000000", "00000000",
                 "00000000", "00000000"});
    minefield.gameClock.Init();
    // Widened before multiplying, because from 2148 seconds on the microseconds no longer fit in a
    // signed 32-bit number.
    m.clock.Advance(int64_t(seconds) * platform::kUsPerSecond);
    minefield.gameOver = true;
    TakeLog();
    CelebrateWin();
  }

  // Whether a list came up: it waits for a key, and takes the one the test left.
  bool ListShown() {
    // Tells something only if the test typed a key first. With an empty buffer it answers true
    // even when no list appeared.
    return !platform::keyboard::KeyWaiting();
  }
};

TEST_F(CelebrateWinTest, TellsTheTimeAndShowsTheListWhenTheTimeTookAPlace) {
  // The faster time comes second, so it has to move ahead of the 75 seconds; the check of slot 1
  // below relies on this order.
  for (int32_t seconds : {75, 1}) {
    platform::keyboard::PushText("x");
    WinAfter(seconds);
    EXPECT_EQ(TakeLog("ShowStatus"),
              (Strings{"ShowStatus 1 We have a winner!!!",
                       "ShowStatus 1 You took " + std::to_string(seconds) + " seconds"}));
    EXPECT_FALSE(minefield.gameClock.running);
    EXPECT_EQ(highScoreFile.lastInsertList, Novice);
    EXPECT_TRUE(ListShown()) << seconds;
    // If no list came up, the unread key would otherwise still be waiting in the next pass and
    // upset its check.
    platform::keyboard::ClearBuffer();
  }
  files::Slot first;
  files::ReadSlot(highScoreFile, Novice, 1, first);
  HighScoreEntry best = DecodeHighScore(first);
  EXPECT_EQ(best.seconds, 1);
  EXPECT_EQ(std::string(best.name.data(), best.nameLength), "Alice");
}

TEST_F(CelebrateWinTest, PlaysThreeTunesOrThreeBeeps) {
  RipCaller(1, 54);
  platform::keyboard::PushText("x");
  WinAfter(5);
  EXPECT_EQ(TakeLog("$MUSIC$"), Strings(3, "$MUSIC$"));

  door::doorParams.ripMode = false;
  platform::keyboard::PushText("x");
  WinAfter(5);
  EXPECT_EQ(TakeLog("BEL"), Strings(3, "BEL"));
}

TEST_F(CelebrateWinTest, ATimeOutsideAFullListShowsNoList) {
  HighScoreEntry entry;
  NewHighScoreEntry(entry);
  // Ten entries of 10 to 19 seconds fill the list, so the 20 seconds played below are slower than
  // every stored time.
  for (int32_t s = 10; s < 20; ++s) {
    entry.seconds = s;
    ASSERT_GT(InsertHighScore(entry, Novice), 0);
  }
  platform::keyboard::PushText("x");
  WinAfter(20);  // equal to the slowest: ranks after it, off the list
  // Position 0 means the entry got no place, while places on the list count from 1.
  EXPECT_EQ(highScoreFile.lastInsertPosition, 0);
  EXPECT_FALSE(ListShown());
}

// A win in a call whose high-score file the door found cut short, and one in a call on
// a machine that handed out an old copy of the list: what the call log says.
class WinLogTest : public CelebrateWinTest {
 protected:
  void SetUp() override {
    CelebrateWinTest::SetUp();
    logPath = (scoreDrive / "calls.log").string();
    setenv(door::kLogSetting, logPath.c_str(), 1);
    door::StartCallLog();
    platform::keyboard::PushText("x");  // closes the list, when one is shown
  }
  void TearDown() override {
    unsetenv(door::kLogSetting);
    CelebrateWinTest::TearDown();
  }
  // The call log's lines after the date, the time and the process.
  std::vector<std::string> Logged() {
    std::ifstream in(logPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("]: ") + 3));
    return lines;
  }
  std::string logPath;
};

TEST_F(WinLogTest, WinAfterAFileCutShortGoesInAndTheRepairIsLogged) {
  files::CloseRecordFile(highScoreFile);
  std::string host = platform::HostPathOf(highScoreFile.path);
  HighScoreEntry entry;
  NewHighScoreEntry(entry);
  for (int32_t s : {30, 50}) {
    entry.seconds = s;
    ASSERT_EQ(m.Run([&] {
      files::OpenRecordFile(highScoreFile);
      InsertHighScore(entry, Novice);
      files::CloseRecordFile(highScoreFile);
    }), 0);
  }
  std::filesystem::resize_file(host, 500);
  testing::internal::CaptureStderr();
  files::OpenRecordFile(highScoreFile);  // as the first grid opens it
  std::string err = testing::internal::GetCapturedStderr();
  WinAfter(40);
  const std::string line = "Cut short at 500 of 3981 bytes; made whole, 2 entries kept, "
                           "28 missing slots empty: " + highScoreFile.path + " (" + host + ")";
  EXPECT_EQ(err, line + "\n");
  EXPECT_EQ(Logged(), (std::vector<std::string>{"high-score file: " + line,
                                                "game: Novice, won in 40 seconds, placed 2nd"}));
  EXPECT_EQ(std::filesystem::file_size(host), 3981u);
}

TEST_F(WinLogTest, WinOnAStaleListIsNotWrittenAndTheLogSaysWhy) {
  filestest::DosSpy spy;
  bool reset = false;
  spy.answer = [&](platform::Regs& r) {
    if (r.ah() == 0x0D) reset = true;
    if (r.ah() != 0x3F || reset || r.cx != 1280) return false;
    // This machine's copy: a list that another node has since filled in.
    for (uint16_t i = 0; i < 1280; ++i) m.mem.Write8(platform::FarPtr{r.ds, r.dx}.Linear() + i, 0);
    r.ax = r.cx;
    r.carry = false;
    return true;
  };
  spy.Install();
  testing::internal::CaptureStderr();
  WinAfter(40);
  testing::internal::GetCapturedStderr();
  std::vector<std::string> logged = Logged();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].find("high-score file: A stale copy of list 1 was read"), 0u) << logged[0];
  EXPECT_EQ(logged[1],
            "game: Novice, won in 40 seconds, not placed (the list read here was stale: "
            "nothing written)");
  EXPECT_EQ(highScoreFile.lastInsertPosition, 0);
}

}  // namespace
