// The game loop's input: the key dispatcher, click reports and the skill question.
#include "game/game_main.h"

#include "game/minefield_fixture.h"
#include "platform/keyboard.h"

namespace {

using namespace game;
using Strings = std::vector<std::string>;
namespace kb = platform::keyboard;

class GetMoveTest : public testsupport::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    Lay(Novice, Strings(8, "........"));
    presentation.boardLeft = 100;
    presentation.boardTop = 60;
    presentation.mirrorColumn = 28;
    presentation.mirrorRow = 8;
    minefield.keyboardCursor = true;
    // However a test goes wrong, the loop ends when the caller's hour is up.
    door::doorParams.unlimitedTime = false;
    door::timeLimit.Init(3600);
  }

  // GetMove over the keys typed; the selection it made, as "column,row action" or
  // "none", and the key it returned.
  std::string MoveFor(std::string_view keys, door::KeyCode* returned = nullptr) {
    EXPECT_EQ(kb::PushText(keys), int(keys.size()));
    door::KeyCode key = GetMove();
    if (returned) *returned = key;
    if (minefield.selectedX == -1 && minefield.selectedY == -1) return "none";
    return std::to_string(minefield.selectedX) + "," + std::to_string(minefield.selectedY) +
           (minefield.markAction == kMark ? " mark" : " uncover");
  }
};

TEST_F(GetMoveTest, ClickReportsSelectTheSquareUnderThePointer) {
  struct Case {
    const char* name;
    const char* keys;
    const char* selected;
  } cases[] = {
      {"uncover", "\x0b" "0130:0087", "1,1 uncover"},
      {"mark", "\x0a" "0130:0087", "1,1 mark"},
      {"left of the board truncates to column 0", "\x0b" "0099:0087", "0,1 uncover"},
      {"last square", "\x0b" "0299:0179", "7,7 uncover"},
      // Reports that select nothing; Enter then picks the cursor square.
      {"column width", "\x0b" "0300:0087\r", "0,0 uncover"},
      {"row height", "\x0a" "0130:0180\r", "0,0 uncover"},
      {"far left", "\x0b" "0000:0087\r", "0,0 uncover"},
      {"two digits and a letter", "\x0a" "12a\r", "0,0 uncover"},
      {"no colon", "\x0b" "0130-0087\r", "0,0 uncover"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MoveFor(k.keys), k.selected) << k.name;
    EXPECT_FALSE(kb::KeyWaiting()) << k.name;
    kb::ClearBuffer();
  }
}

TEST_F(GetMoveTest, EscInsideAClickReportEndsAtOnceWithoutTheQuestion) {
  door::KeyCode key = 0;
  EXPECT_EQ(MoveFor("\x0b" "01\x1b" "y", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
  EXPECT_TRUE(kb::KeyWaiting());  // the "y" no question asked for
}

TEST_F(GetMoveTest, EnterAndSpaceChooseTheCursorSquare) {
  minefield.cursorX = 3;
  minefield.cursorY = 5;
  EXPECT_EQ(MoveFor("\r"), "3,5 uncover");
  EXPECT_EQ(MoveFor(" "), "3,5 mark");
}

TEST_F(GetMoveTest, SpaceWithoutTheKeyboardCursorDoesNothing) {
  door::doorParams.ripMode = true;
  minefield.keyboardCursor = false;
  EXPECT_EQ(MoveFor(" \x0b" "0130:0087"), "1,1 uncover");
}

TEST_F(GetMoveTest, CursorKeysMoveTheCursor) {
  using kb::ExtendedKey;
  struct Case {
    const char* name;
    kb::KeyStroke key;
    int16_t x, y;
    const char* moved;  // empty: no move at all
  } cases[] = {
      {"Up", ExtendedKey(kb::kScanUp), 3, 5, "MoveCursor 0,-1"},
      {"^E", kb::KeyForChar(5), 3, 5, "MoveCursor 0,-1"},
      {"Down", ExtendedKey(kb::kScanDown), 3, 5, "MoveCursor 0,1"},
      {"^X", kb::KeyForChar(24), 3, 5, "MoveCursor 0,1"},
      {"Left", ExtendedKey(kb::kScanLeft), 3, 5, "MoveCursor -1,0"},
      {"^S", kb::KeyForChar(19), 3, 5, "MoveCursor -1,0"},
      {"Right", ExtendedKey(kb::kScanRight), 3, 5, "MoveCursor 1,0"},
      {"^D", kb::KeyForChar(4), 3, 5, "MoveCursor 1,0"},
      {"Home", ExtendedKey(kb::kScanHome), 3, 5, "MoveCursor -3,0"},
      {"Home in column 0", ExtendedKey(kb::kScanHome), 0, 5, ""},
      {"End", ExtendedKey(kb::kScanEnd), 3, 5, "MoveCursor 4,0"},
      {"End in the last column", ExtendedKey(kb::kScanEnd), 7, 5, ""},
      {"PgUp", ExtendedKey(kb::kScanPgUp), 3, 5, "MoveCursor 0,-5"},
      {"PgUp in row 0", ExtendedKey(kb::kScanPgUp), 3, 0, ""},
      {"PgDn", ExtendedKey(kb::kScanPgDn), 3, 5, "MoveCursor 0,2"},
      {"PgDn in the last row", ExtendedKey(kb::kScanPgDn), 3, 7, ""},
      {"a letter", kb::KeyForChar('z'), 3, 5, ""},
  };
  for (const Case& k : cases) {
    minefield.cursorX = k.x;
    minefield.cursorY = k.y;
    TakeLog();
    ASSERT_TRUE(kb::PushKey(k.key));
    kb::PushText("\r");
    GetMove();
    Strings moves = TakeLog("MoveCursor");
    EXPECT_EQ(moves, *k.moved ? Strings{k.moved} : Strings{}) << k.name;
  }
}

TEST_F(GetMoveTest, RedrawKeyDrawsTheScreenAndTheGameState) {
  MoveFor("\x17\r");
  EXPECT_EQ(TakeLog(), (Strings{"DrawScreen", "ShowGameState 1"}));
}

TEST_F(GetMoveTest, AFinishedGridTakesOnlyCommands) {
  minefield.gameOver = true;
  door::KeyCode key = 0;
  // Enter and a click report choose nothing; the quit question differs.
  EXPECT_EQ(MoveFor("\r\x0b" "0130:0087qy", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
  EXPECT_NE(ScreenWrites().find("Exit the Game?"), std::string::npos);
}

TEST_F(GetMoveTest, QuitAsksAndGoesOnWithTheClockRunningUnlessTheAnswerIsYes) {
  minefield.gameClock.Init();
  m.clock.Advance(10 * platform::kUsPerSecond);
  door::KeyCode key = 0;
  EXPECT_EQ(MoveFor("qn\r", &key), "0,0 uncover");
  EXPECT_NE(ScreenWrites().find("Abort this Grid?"), std::string::npos);
  EXPECT_FALSE(minefield.gameClock.paused);
  EXPECT_TRUE(minefield.gameClock.running);

  EXPECT_EQ(MoveFor("\x1by", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
}

TEST_F(GetMoveTest, AnExpiredTimeLimitEndsWithoutTheQuestion) {
  door::timeLimit.Init(60);
  m.clock.Advance(61 * platform::kUsPerSecond);
  door::KeyCode key = 0;
  EXPECT_EQ(MoveFor("\r", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
  EXPECT_TRUE(kb::KeyWaiting());
}

TEST_F(GetMoveTest, NewAsksForALevelAndStartsAGridUnlessCancelled) {
  MoveFor("nc\r");
  EXPECT_EQ(TakeLog("Draw"), Strings{});
  EXPECT_EQ(minefield.width, 8);

  MoveFor("ne\r");
  EXPECT_EQ(minefield.skillLevel, Expert);
  EXPECT_EQ(minefield.width, 32);
  EXPECT_EQ(TakeLog("Draw"), Strings{"DrawScreen"});
}

class SelectSkillFixture : public testsupport::RulesTest {};

TEST_F(SelectSkillFixture, EachAnswerGivesItsLevel) {
  struct Case {
    const char* keys;
    uint8_t level;
  } cases[] = {{"n", 1}, {"I", 2}, {"e", 3}, {"c", 0}, {"\x1b", 0}, {"xq\x1b", 0}};
  for (const Case& k : cases) {
    kb::PushText(k.keys);
    EXPECT_EQ(SelectSkill(), k.level) << k.keys;
    kb::ClearBuffer();
  }
}

}  // namespace
