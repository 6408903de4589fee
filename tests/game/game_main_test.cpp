// The game loop's input: the key dispatcher, click reports and the skill question.
#include "game/game_main.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "game/minefield_fixture.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/devices/mouse_driver.h"
#include "platform/dos/dos.h"
#include "ui/local_mouse.h"
#include "support/screen.h"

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

TEST_F(GetMoveTest, ABrokenReportHandsNoneOfItsRestToTheGame) {
  // Positions in hexadecimal, as one terminal writes $XY$: the 'a' of "00a7" must not
  // open the About box. Enter then picks the cursor square.
  struct Case {
    const char* name;
    const char* keys;
    const char* selected;
  } cases[] = {
      {"x 280, y 167", "\x0b" "0118:00a7\r", "0,0 uncover"},
      {"x 416, y 167", "\x0b" "01a0:00a7\r", "0,0 uncover"},
      {"x 232, y 167 marked", "\x0a" "00e8:00a7\r", "0,0 uncover"},
      {"a report right behind a broken one", "\x0b" "01a" "\x0b" "0130:0087", "1,1 uncover"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MoveFor(k.keys), k.selected) << k.name;
    EXPECT_FALSE(kb::KeyWaiting()) << k.name;
    EXPECT_EQ(ScreenWrites().find("About"), std::string::npos) << k.name;
    kb::ClearBuffer();
  }

  // What comes after the report's length is a key again: here About, closed with Esc.
  EXPECT_EQ(MoveFor("\x0b" "0118:00a7" "a\x1b\r"), "0,0 uncover");
  EXPECT_NE(ScreenWrites().find("About"), std::string::npos);

  // An Esc in the rest still ends the move at once.
  door::KeyCode key = 0;
  EXPECT_EQ(MoveFor("\x0b" "01a\x1b" "y", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
  EXPECT_TRUE(kb::KeyWaiting());
}

TEST_F(GetMoveTest, PlainSpaceOnRipSwitchesClicksToMarking) {
  RipCaller(1, 54);
  minefield.keyboardCursor = false;
  TakeLog();
  EXPECT_EQ(MoveFor(" \x0b" "0130:0087"), "1,1 mark");
  EXPECT_EQ(TakeLog("ShowStatus"), Strings{"ShowStatus 1 Click to mark"});
  EXPECT_EQ(MoveFor("\x0b" "0155:0087"), "2,1 mark");
  // A terminal that honours the one-pixel button marks with ^J as before.
  EXPECT_EQ(MoveFor("\x0a" "0155:0087"), "2,1 mark");

  EXPECT_TRUE(presentation.clickMarks);  // what ShowGameState says on a redraw

  EXPECT_EQ(MoveFor(" \x0b" "0130:0087"), "1,1 uncover");
  EXPECT_EQ(TakeLog("ShowStatus"), Strings{"ShowStatus 1 Click to uncover"});

  // The next grid starts with clicks that uncover.
  EXPECT_EQ(MoveFor(" \x0b" "0130:0087"), "1,1 mark");
  EXPECT_EQ(MoveFor("nn\x0b" "0130:0087"), "1,1 uncover");
  EXPECT_FALSE(presentation.clickMarks);

  // A finished grid takes no Space.
  minefield.gameOver = true;
  TakeLog();
  EXPECT_EQ(MoveFor(" qn\x1by"), "none");
  EXPECT_EQ(TakeLog("ShowStatus"), Strings{});
  EXPECT_FALSE(presentation.clickMarks);
}

TEST_F(GetMoveTest, TheLocalMousePicksTheSquareUnderThePointer) {
  platform::mouse::SetPresent(true);
  ui::LocalMouseStart();
  ui::MouseInit();
  door::EnableLocalMouse(true);
  ASSERT_TRUE(door::localMouseActive);
  minefield.keyboardCursor = false;
  struct Case {
    const char* name;
    int row, column;  // text cell of the pointer
    uint16_t button;  // 0: none, Space typed instead
    const char* keys;
    const char* selected;
  } cases[] = {
      {"left click", 8 + 2, 28 + 3, platform::mouse::kLeftButton, "", "3,2 uncover"},
      {"right click", 8 + 7, 28 + 7, platform::mouse::kRightButton, "", "7,7 mark"},
      {"Space", 8 + 6, 28 + 5, 0, " ", "5,6 mark"},
      // Off the board nothing is chosen; the report typed after it chooses then.
      {"click left of the board", 8, 27, platform::mouse::kLeftButton,
       "\x0b" "0130:0087", "1,1 uncover"},
      {"click below the board", 16, 28, platform::mouse::kLeftButton, "\x0b" "0130:0087",
       "1,1 uncover"},
  };
  for (const Case& k : cases) {
    platform::mouse::MoveToCell(k.row, k.column);
    if (k.button) platform::mouse::Press(k.button);
    EXPECT_EQ(MoveFor(k.keys), k.selected) << k.name;
    platform::mouse::SetButtons(0);
    // The button is up: the next poll forgets the click and its repeat.
    ui::MouseClickPending();
    kb::ClearBuffer();
  }
}

TEST_F(GetMoveTest, AnExpiredLimitAfterALocalClickEndsWithoutRepeatingTheClick) {
  platform::mouse::SetPresent(true);
  ui::LocalMouseStart();
  ui::MouseInit();
  door::EnableLocalMouse(true);
  minefield.keyboardCursor = false;
  platform::mouse::MoveToCell(8 + 2, 28 + 3);
  platform::mouse::Press(platform::mouse::kLeftButton);
  EXPECT_EQ(MoveFor(""), "3,2 uncover");
  platform::mouse::SetButtons(0);
  ui::MouseClickPending();

  // The limit runs out before the next move is asked for: no key is read at all.
  door::timeLimit.Init(60);
  m.clock.Advance(61 * platform::kUsPerSecond);
  door::KeyCode key = 0;
  EXPECT_EQ(MoveFor("", &key), "none");
  EXPECT_EQ(key, door::kKeyEsc);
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

TEST_F(GetMoveTest, DialogKeysOnRipForgetTheClipboardAndTheSquareStyle) {
  RipCaller(1, 54);
  minefield.keyboardCursor = false;
  struct Case {
    const char* name;
    const char* keys;
    bool dialog;
  } cases[] = {
      {"About", "ax", true},
      {"quit answered No", "qn", true},
      {"help is no dialog key", "hx", false},
  };
  for (const Case& k : cases) {
    presentation.clipboardLook = 255;
    TakeLog();
    EXPECT_EQ(MoveFor(std::string(k.keys) + "\x0b" "0130:0087"), "1,1 uncover") << k.name;
    EXPECT_EQ(presentation.clipboardLook, k.dialog ? kNoClipboard : 255) << k.name;
    EXPECT_EQ(TakeLog("SetCellLook"), k.dialog ? Strings{"SetCellLook 0"} : Strings{})
        << k.name;
    EXPECT_FALSE(minefield.gameClock.paused) << k.name;
  }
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

namespace {

// The whole program in-process, with the keys typed ahead and the high-score file in a
// directory of its own.
class RunProgramTest : public testsupport::RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    presentationWatcher = nullptr;
    dir_ = std::filesystem::temp_directory_path() /
           ("glint-run-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "GLINTFLD");
    platform::SetDriveRoot('C', dir_.string());
  }
  void TearDown() override {
    RulesTest::TearDown();
    std::filesystem::remove_all(dir_);
  }

  int RunWith(const std::vector<platform::keyboard::KeyStroke>& keys,
              std::vector<std::string> parameters = {"SYSOP"}) {
    for (const auto& k : keys) EXPECT_TRUE(platform::keyboard::PushKey(k));
    parameters.insert(parameters.begin(), "GLINTFLD");
    std::vector<char*> argv;
    for (std::string& p : parameters) argv.push_back(p.data());
    argv.push_back(nullptr);
    return m.Run([&] { EXPECT_EQ(RunProgram(int(parameters.size()), argv.data()), 0); });
  }

  static size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  bool ScoreFileExists() { return std::filesystem::exists(dir_ / "GLINTFLD" / "TOKMA.HSC"); }

  std::filesystem::path dir_;
};

platform::keyboard::KeyStroke Key(char c) { return platform::keyboard::KeyForChar(uint8_t(c)); }

TEST_F(RunProgramTest, CancelAtTheFirstQuestionEndsAtOnceWithoutAList) {
  EXPECT_EQ(RunWith({Key('c')}), 0);
  EXPECT_EQ(ScreenWrites().find("Novice High Scores"), std::string::npos);
  EXPECT_FALSE(ScoreFileExists());
}

TEST_F(RunProgramTest, AnAbortedNoviceGridShowsTheListAtTheEnd) {
  using platform::keyboard::ExtendedKey;
  EXPECT_EQ(RunWith({Key('n'), ExtendedKey(platform::keyboard::kScanRight),
                     ExtendedKey(platform::keyboard::kScanRight), Key('\r'),
                     ExtendedKey(platform::keyboard::kScanDown), Key('\r'), Key('q'), Key('y'),
                     Key('x')}),
            0);
  EXPECT_FALSE(platform::keyboard::KeyWaiting());
  const std::string& written = ScreenWrites();
  size_t aborted = written.find("Game aborted.");
  size_t list = written.find("Novice High Scores");
  ASSERT_NE(aborted, std::string::npos);
  ASSERT_NE(list, std::string::npos);
  EXPECT_LT(aborted, list);
  EXPECT_TRUE(ScoreFileExists());
  // The board's text mirror stays on the screen, with the two squares uncovered (the
  // generator's numbers for this clock lay no mine there).
  std::string mirror;
  for (int row = 8; row < 16; ++row) mirror += testsupport::ScreenRow(row, 28, 35) + "\n";
  EXPECT_EQ(mirror.find("*"), std::string::npos) << mirror;
  for (int row : {8, 9}) {
    std::string square = testsupport::ScreenRow(row, 30, 30);
    EXPECT_TRUE(square == " " || (square[0] >= '1' && square[0] <= '8')) << mirror;
  }
  EXPECT_EQ(testsupport::ScreenRow(12, 28, 35), "\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7\u00B7");
  EXPECT_EQ(testsupport::ScreenRow(20, 60, 73), "Mines Left: 10");
}

TEST_F(RunProgramTest, AnIdleCallerIsAskedEveryOtherInactivityPeriodUntilTheTimeIsUp) {
  // Sixteen minutes, five of inactivity: the question at 5, answered No by silence at
  // 10; again at 15, and at 16 the time is up: the question goes, no list comes.
  EXPECT_EQ(RunWith({Key('n')}, {"-t16", "Idle", "Caller"}), 0);
  const std::string& written = ScreenWrites();
  EXPECT_EQ(Occurrences(written, "Abort this Grid?"), 2u);
  EXPECT_NE(written.find("Game aborted."), std::string::npos);
  EXPECT_EQ(written.find("Novice High Scores"), std::string::npos);
}

}  // namespace
