// The board's RIPscrip picture: the whole screen of a new board byte for byte, the
// economy of the square drawing (style cache, clipboard, copies), the counter and the
// status bar, and silence towards a caller without RIPscrip.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "support/boards.h"
#include "support/golden.h"
#include "support/rip_decoder.h"
#include "support/screen.h"
#include "ui/local_mouse.h"

namespace {

using namespace game;
using testsupport::CountRip;
using testsupport::DecodeRip;
using testsupport::Describe;
using testsupport::RipCommand;
using testsupport::RipNames;

// Draws boards into a captured RIPscrip stream and checks that stream together with the local text
// mirror. A test picks the caller, lays a board, sets the fields of presentation by hand where the
// starting state matters, draws, and takes the capture. Commands can wait in the writer, so
// RipFlush comes before the capture is read wherever the drawing call may leave some pending.
class BoardTest : public testsupport::RipTest {
 protected:
  void SetUp() override {
    RipTest::SetUp();
    testsupport::StartBoardUnits("Test Caller");
  }

  // A caller whose terminal answered RIPSCRIP015400.
  void RipCaller() {
    door::DoorParams& p = door::doorParams;
    p.remote = true;
    p.noCarrierCheck = true;
    p.ripMode = true;
    p.ripVersionMajor = 1;
    p.ripVersionMinor = 54;
  }

  // The board in the letters of support/boards.h.
  void Lay(uint8_t level, const std::vector<std::string>& rows) {
    std::string wrong = testsupport::LayBoard(level, rows);
    // A failed ASSERT returns from this helper only; the calling test goes on after it.
    ASSERT_TRUE(wrong.empty()) << wrong;
  }

  // A new grid as NewGame lays it, with the mines where the test says.
  void LayNew(uint8_t level, const std::vector<std::pair<int, int>>& mines) {
    const SkillPreset& preset = SkillPresetOf(level);
    std::vector<std::string> rows(preset.height, std::string(preset.width, '.'));
    // Pairs are (column, row) while the strings are indexed row first: {5, 1} puts the star at
    // rows[1][5].
    for (auto [c, r] : mines) rows[r][c] = '*';
    Lay(level, rows);
  }

  // The novice board area as DrawScreen places it, without drawing the frame.
  void PlaceNoviceBoard() {
    // Novice squares are 25 x 15 pixels and the area is two pixels less than their sum: 8 * 25 - 2
    // = 198 and 8 * 15 - 2 = 118. Square (0, 0) with its bevel starts one pixel outside, at (193,
    // 110), so square (c, r) starts at (193 + 25c, 110 + 15r). The pixel numbers expected in the
    // tests below follow from this.
    presentation.boardLeft = 194;
    presentation.boardTop = 111;
    presentation.boardPixelWidth = 198;
    presentation.boardPixelHeight = 118;
    // The text mirror has one character per square, so square (c, r) is at column 28 + c, row 8 +
    // r.
    presentation.mirrorColumn = 28;
    presentation.mirrorRow = 8;
  }

  static std::vector<std::string> Described(std::string_view stream) {
    std::vector<std::string> out;
    for (const RipCommand& c : DecodeRip(stream)) out.push_back(Describe(c));
    return out;
  }
};

// Ten different squares as (column, row). Moving one changes the board that the golden screen test
// lays.
const std::vector<std::pair<int, int>> kNoviceMines = {{1, 0}, {5, 1}, {2, 2}, {7, 3}, {0, 4},
                                                        {4, 4}, {6, 5}, {3, 6}, {1, 7}, {6, 7}};

// The squares' part of a new board: one drawn square, its grab, fifteen pastes, the
// grab of the 4 x 4 block and one paste per further block, then the scene's end.
void ExpectNewBoardSquares(const std::vector<RipCommand>& cmds, int blockPastes) {
  size_t grab = 0;
  while (grab < cmds.size() && cmds[grab].name != "RIP_GET_IMAGE") ++grab;
  // Both checks come before the indexing below: the grab must exist, and two commands must stand
  // before it.
  ASSERT_LT(grab, cmds.size());
  ASSERT_GE(grab, 2u);
  EXPECT_EQ(cmds[grab - 2].name, "RIP_BUTTON_STYLE");
  EXPECT_EQ(cmds[grab - 1].name, "RIP_BUTTON");
  EXPECT_EQ(cmds[grab - 1].text, "");  // a covered square has no label
  // The sum is the commands before the grab, the grab, 15 pastes, the block grab, the block pastes
  // and three closing commands. An extra command anywhere after the first grab fails here.
  ASSERT_EQ(cmds.size(), grab + 1 + 15 + 1 + blockPastes + 3);
  // A block has 4 * 4 = 16 squares and the first one was drawn, which leaves 15 to paste.
  for (int i = 1; i <= 15; ++i) EXPECT_EQ(cmds[grab + i].name, "RIP_PUT_IMAGE") << i;
  EXPECT_EQ(cmds[grab + 16].name, "RIP_GET_IMAGE");
  for (int i = 0; i < blockPastes; ++i) {
    EXPECT_EQ(cmds[grab + 17 + i].name, "RIP_PUT_IMAGE") << i;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(cmds[cmds.size() - 1 - i].name, "RIP_NO_MORE");
}

TEST_F(BoardTest, NoviceNewBoardIsTheGoldenScreen) {
  RipCaller();
  LayNew(Novice, kNoviceMines);
  DrawScreen();
  std::string out = capture().Take();
  testsupport::ExpectGolden("novice-new.rip", out);

  std::vector<RipCommand> cmds = DecodeRip(out);
  // An 8 x 8 board is four blocks of 4 x 4; the first is the one grabbed, so three are pasted.
  ExpectNewBoardSquares(cmds, 3);
  // The window places the board area; the first square sits inside its bevel, and the
  // block grab covers squares (0, 0) to (3, 3) whole.
  EXPECT_EQ(presentation.boardLeft, 194);
  EXPECT_EQ(presentation.boardTop, 111);
  EXPECT_EQ(presentation.boardPixelWidth, 198);
  EXPECT_EQ(presentation.boardPixelHeight, 118);
  size_t grab = 0;
  while (cmds[grab].name != "RIP_GET_IMAGE") ++grab;
  // The bevel, the fifth number, lies outside the button's size: 21 + 2 * 2 = 25 wide and 11 + 2 *
  // 2 = 15 high, a whole square. For the same reason the button stands at (195, 112), two pixels
  // inside the grab's corner (193, 110).
  EXPECT_EQ(Describe(cmds[grab - 2]),
            "RIP_BUTTON_STYLE(21,11,2,8960,2,4,15,11,1,3,0,0,0,3,0)");
  EXPECT_EQ(Describe(cmds[grab - 1]), "RIP_BUTTON(195,112,0,0,0,0,0,\"\")");
  EXPECT_EQ(Describe(cmds[grab]), "RIP_GET_IMAGE(193,110,217,124,0)");
  EXPECT_EQ(Describe(cmds[grab + 1]), "RIP_PUT_IMAGE(218,110,0,0)");
  EXPECT_EQ(Describe(cmds[grab + 16]), "RIP_GET_IMAGE(193,110,292,169,0)");
  // A block is 100 x 60 pixels, so the other three start at 193 + 100 = 293 and 110 + 60 = 170, in
  // row order.
  EXPECT_EQ(Describe(cmds[grab + 17]), "RIP_PUT_IMAGE(293,110,0,0)");
  EXPECT_EQ(Describe(cmds[grab + 18]), "RIP_PUT_IMAGE(193,170,0,0)");
  EXPECT_EQ(Describe(cmds[grab + 19]), "RIP_PUT_IMAGE(293,170,0,0)");
  EXPECT_EQ(presentation.clipboardLook, kNoClipboard);
  EXPECT_EQ(minefield.markAction, kUncover);
}

TEST_F(BoardTest, ExpertNewBoardIsTheGoldenScreen) {
  RipCaller();
  std::vector<std::pair<int, int>> mines;
  // Gives 99 different squares. The column repeats only after 32 steps, and by then the row has
  // moved on by one: i = 0 is (0, 0), i = 32 is (0, 1), i = 64 is (0, 2).
  for (int i = 0; i < 99; ++i) mines.push_back({(i * 7) % 32, (i * 5 + i / 32) % 16});
  LayNew(Expert, mines);
  DrawScreen();
  std::string out = capture().Take();
  testsupport::ExpectGolden("expert-new.rip", out);
  // 32 x 16 squares make 8 * 4 = 32 blocks, and the first is grabbed rather than pasted.
  ExpectNewBoardSquares(DecodeRip(out), 8 * 4 - 1);
}

TEST_F(BoardTest, DrawScreenFrameMatchesTheLevel) {
  struct Case {
    uint8_t level;
    std::string menuStyle;  // button height of the menu column
    std::string firstMenuButton;
    std::string mouseField;
  };
  // An empty string means the case does not check that command. The Novice mouse field ends on the
  // last pixel of the board area: 194 + 198 - 1 = 391 and 111 + 118 - 1 = 228.
  const Case cases[] = {
      {Novice, "RIP_BUTTON_STYLE(100,10,2,10034,3,15,0,15,8,7,0,2,14,7,0)",
       "RIP_BUTTON(404,112,100,10,65,0,0,\"<>About<>A\")",
       "RIP_MOUSE(0,194,111,391,228,0,0,0,\"\x0B$X$:$Y$\")"},
      {Intermediate, "RIP_BUTTON_STYLE(100,15,2,10034,3,15,0,15,8,7,0,2,14,7,0)", "", ""},
      {Expert, "RIP_BUTTON_STYLE(100,15,2,10034,3,15,0,15,8,7,0,2,14,7,0)", "", ""},
  };
  for (const Case& c : cases) {
    RipCaller();
    LayNew(c.level, {});
    DrawScreen();
    std::vector<std::string> d = Described(capture().Take());
    auto has = [&](const std::string& s) {
      return s.empty() || std::find(d.begin(), d.end(), s) != d.end();
    };
    EXPECT_TRUE(has(c.menuStyle)) << "level " << int(c.level);
    EXPECT_TRUE(has(c.firstMenuButton)) << "level " << int(c.level);
    EXPECT_TRUE(has(c.mouseField)) << "level " << int(c.level);
    // The pointer as $X$:$Y$, four decimal digits each (not $XY$, which one terminal
    // writes in hexadecimal).
    EXPECT_TRUE(has("RIP_BUTTON(0,0,0,0,32,0,0,\"<><>^J$X$:$Y$\")")) << "level " << int(c.level);
    // The board area is exactly the squares, less one pixel each way.
    const SkillPreset& p = SkillPresetOf(c.level);
    EXPECT_EQ(presentation.boardPixelWidth, p.width * p.cellWidth - 2);
    EXPECT_EQ(presentation.boardPixelHeight, p.height * p.cellHeight - 2);
  }
}

TEST_F(BoardTest, RedrawPastesAGroupFromItsFirstSquare) {
  // Three marks (one on a safe square, two on mines) look alike: the first in row order
  // is drawn, grabbed once and pasted twice.
  RipCaller();
  PlaceNoviceBoard();
  Lay(Novice, {"..M.....", "........", ".x......", "........", "........", "......M.",
               "........", "........"});
  // With no look in force the button style has to be sent, so it opens the expected stream.
  presentation.currentLook = kNoLook;
  DrawCellsOfValue({Marked, MarkedMine});
  rip::RipFlush();
  // The first mark is square (2, 0), whose corner is 193 + 2 * 25 = 243. The pastes go to square
  // (1, 2) at (218, 140) and square (6, 5) at (343, 185).
  EXPECT_EQ(Described(capture().Take()),
            (std::vector<std::string>{
                "RIP_BUTTON_STYLE(21,11,2,8960,2,4,15,11,1,3,0,0,0,3,0)",
                "RIP_BUTTON(245,112,0,0,0,0,0,\"<>\x04\")",
                "RIP_GET_IMAGE(243,110,267,124,0)",
                "RIP_PUT_IMAGE(218,140,0,0)",
                "RIP_PUT_IMAGE(343,185,0,0)",
            }));
  EXPECT_EQ(presentation.clipboardLook, MarkedMine);
}

TEST_F(BoardTest, DrawCellModes) {
  // Square (2, 0) is uncovered to 1; square (5, 5) shows 1 too.
  struct Case {
    const char* name;
    // The two looks count differently. currentLook names a button style, and 2 is the flat one
    // that uncovered numbers share; clipboardLook is compared with the square's own value, here 1.
    // So currentLook 1 still makes the style go out for a square showing 1, while clipboardLook 1
    // means its picture is ready to paste.
    uint8_t currentLook;
    uint8_t clipboardLook;
    uint8_t mode;
    std::vector<std::string> expected;
  };
  // The flat style has a bevel of one pixel, so the button for square (2, 0) stands at (243 + 1,
  // 110 + 1), while the paste below uses the corner itself.
  const std::string button = "RIP_BUTTON(244,111,0,0,0,0,0,\"<>1\")";
  // Square (5, 5), the other one showing 1: 193 + 5 * 25 = 318 and 110 + 5 * 15 = 185, then 25 x
  // 15 pixels with both ends included.
  const std::string grab = "RIP_GET_IMAGE(318,185,342,199,0)";
  const std::string paste = "RIP_PUT_IMAGE(243,110,0,0)";
  const std::string flatStyle = "RIP_BUTTON_STYLE(23,13,2,8960,1,14,10,7,7,1,0,0,0,7,0)";
  const Case cases[] = {
      {"afresh draws and forgets the clipboard", 2, 1, kDrawAfresh, {button}},
      {"afresh sends the style when it changes", 1, 10, kDrawAfresh, {flatStyle, button}},
      {"restyle: same look draws", 2, 10, kCopyIfRestyle, {button}},
      {"restyle: other look copies", 1, 10, kCopyIfRestyle, {grab, paste}},
      {"always copies", 2, 10, kCopyAlways, {grab, paste}},
      {"clipboard holds it: paste only", 1, 1, kCopyIfRestyle, {paste}},
      {"clipboard holds it, afresh: draws", 1, 1, kDrawAfresh, {flatStyle, button}},
  };
  RipCaller();
  PlaceNoviceBoard();
  for (const Case& c : cases) {
    Lay(Novice, {"..1.....", "........", "........", "........", "........", ".....1..",
                 "........", "........"});
    // Set after Lay, so each case starts from its own looks whatever laying the board leaves
    // behind.
    presentation.currentLook = c.currentLook;
    presentation.clipboardLook = c.clipboardLook;
    DrawCell(2, 0, c.mode);
    rip::RipFlush();
    EXPECT_EQ(Described(capture().Take()), c.expected) << "case=" << c.name;
    // Drawing a square drops the clipboard even when it held that very value, as the last case
    // shows; grabbing or pasting leaves it at 1.
    EXPECT_EQ(presentation.clipboardLook, c.expected.back() == button ? kNoClipboard : 1)
        << "case=" << c.name;
  }
}

TEST_F(BoardTest, WrongMarkIsAStarWithARedCross) {
  RipCaller();
  PlaceNoviceBoard();
  Lay(Novice, {"X.......", "........", "........", "........", "........", "........",
               "........", "........"});
  DrawCell(0, 0, kDrawAfresh);
  rip::RipFlush();
  // The cross is two diagonals over the finished button, so it has to follow the label or the
  // button would cover it.
  EXPECT_EQ(Described(capture().Take()),
            (std::vector<std::string>{
                "RIP_BUTTON_STYLE(23,13,2,8960,1,12,10,7,7,1,0,0,0,7,0)",
                "RIP_BUTTON(194,111,0,0,0,0,0,\"<>*\")",
                "RIP_COLOR(12)",
                "RIP_LINE_STYLE(0,0,3)",
                "RIP_LINE(194,111,217,124)",
                "RIP_LINE(217,111,194,124)",
            }));
  EXPECT_EQ(testsupport::ScreenRow(8, 28, 28), "X");
  EXPECT_EQ(testsupport::ScreenAttr(8, 28), 0x0C);
}

TEST_F(BoardTest, SquareLooksAndMirrorColours) {
  struct Case {
    char square;
    std::string style;  // empty: the flat look sent by the case before
    std::string label;
    std::string mirror;
    uint8_t attr;
  };
  // The order of the rows matters: a row with an empty style expects the look of the row before it
  // to be still in force, so moving or inserting a row can break its neighbours.
  const Case cases[] = {
      {'.', "RIP_BUTTON_STYLE(21,11,2,8960,2,4,15,11,1,3,0,0,0,3,0)", "\"\"", "·", 0x31},
      {'*', "", "\"\"", "·", 0x31},
      {'x', "", "\"<>\x04\"", "♦", 0x34},
      {'M', "", "\"<>\x04\"", "♦", 0x34},
      {'!', "RIP_BUTTON_STYLE(25,15,2,8448,0,9,15,15,15,4,0,0,0,3,0)", "\"<>*\"", "*", 0x49},
      {'#', "RIP_BUTTON_STYLE(23,13,2,8960,1,12,10,7,7,1,0,0,0,7,0)", "\"<>*\"", "*", 0x0C},
      {'0', "RIP_BUTTON_STYLE(23,13,2,8960,1,14,10,7,7,1,0,0,0,7,0)", "\"<> \"", " ", 0x0F},
      {'1', "", "\"<>1\"", "1", 0x05},
      {'2', "", "\"<>2\"", "2", 0x0A},
      {'3', "", "\"<>3\"", "3", 0x0C},
      {'4', "", "\"<>4\"", "4", 0x09},
      {'5', "", "\"<>5\"", "5", 0x04},
      {'6', "", "\"<>6\"", "6", 0x02},
      {'7', "", "\"<>7\"", "7", 0x0D},
      {'8', "", "\"<>8\"", "8", 0x06},
  };
  RipCaller();
  PlaceNoviceBoard();
  for (const Case& c : cases) {
    std::vector<std::string> board(8, std::string(8, '3'));
    board[0][0] = c.square;
    // Carried across Lay so that the look sent by the previous case still counts, which is what
    // the empty styles rely on.
    uint8_t look = presentation.currentLook;
    Lay(Novice, board);
    presentation.currentLook = look;
    DrawCell(0, 0, kDrawAfresh);
    rip::RipFlush();
    std::vector<std::string> d = Described(capture().Take());
    ASSERT_FALSE(d.empty()) << "square=" << c.square;
    if (!c.style.empty()) {
      EXPECT_EQ(d.front(), c.style) << "square=" << c.square;
    } else {
      EXPECT_EQ(d.front().rfind("RIP_BUTTON(", 0), 0u) << "square=" << c.square;
    }
    // The button is the first command when no style was sent, otherwise the second. The comma and
    // the closing bracket pin the label to the last argument.
    EXPECT_NE(d[c.style.empty() ? 0 : 1].find("," + c.label + ")"), std::string::npos)
        << "square=" << c.square << " got " << d[c.style.empty() ? 0 : 1];
    EXPECT_EQ(testsupport::ScreenRow(8, 28, 28), c.mirror) << "square=" << c.square;
    EXPECT_EQ(testsupport::ScreenAttr(8, 28), c.attr) << "square=" << c.square;
  }
}

TEST_F(BoardTest, MinesLeftCounter) {
  struct Case {
    int16_t minesLeft;
    std::string text;
  };
  // The counter has two characters. -9 is the lowest value that fits, so -10 and everything below
  // it show as two stars; a single digit is padded with a space.
  const Case cases[] = {{-10, "**"}, {-413, "**"}, {-9, "-9"}, {-1, "-1"}, {5, " 5"},
                        {10, "10"}, {99, "99"}};
  RipCaller();
  PlaceNoviceBoard();
  LayNew(Novice, {});
  // The digits start 9 pixels right of and 20 below the box's corner: 134 + 9 = 143 and 149 + 20 =
  // 169.
  presentation.minesBoxX = 134;
  presentation.minesBoxY = 149;
  for (const Case& c : cases) {
    minefield.minesLeft = c.minesLeft;
    ShowMinesLeft();
    EXPECT_EQ(Described(capture().Take()),
              (std::vector<std::string>{
                  "RIP_FONT_STYLE(0,0,2,0)",
                  "RIP_FILL_STYLE(1,7)",
                  "RIP_BAR(143,169,178,188)",
                  "RIP_COLOR(1)",
                  "RIP_TEXT_XY(143,169,\"" + c.text + "\")",
                  "RIP_FONT_STYLE(0,0,1,0)",
              }))
        << "minesLeft=" << c.minesLeft;
    EXPECT_EQ(testsupport::ScreenRow(20, 72, 73), c.text) << "minesLeft=" << c.minesLeft;
    // The same value again sends nothing.
    ShowMinesLeft();
    // Without the flush a command still waiting in the writer would pass for silence.
    rip::RipFlush();
    EXPECT_EQ(capture().Take(), "") << "minesLeft=" << c.minesLeft;
  }
}

TEST_F(BoardTest, RedrawShowsTheCounterEvenAtMinusOne) {
  // Eleven marks on a Novice board leave -1 mines: a redraw must still show it.
  RipCaller();
  Lay(Novice, {"xxxxxxxx", "xxx.....", "........", "........", "........", "........",
               "........", "........"});
  // The counter is the level's ten mines less the marks, 10 - 11 = -1, although these rows hold no
  // mine at all.
  ASSERT_EQ(minefield.minesLeft, -1);
  DrawScreen();
  std::vector<std::string> d = Described(capture().Take());
  EXPECT_NE(std::find(d.begin(), d.end(), "RIP_TEXT_XY(143,169,\"-1\")"), d.end());
  EXPECT_EQ(testsupport::ScreenRow(20, 60, 73), "Mines Left: -1");
}

TEST_F(BoardTest, StatusBarToTheCaller) {
  RipCaller();
  PlaceNoviceBoard();
  // A real look to begin with, so that finding kNoLook afterwards proves ShowStatus reset it.
  presentation.currentLook = 2;
  ShowStatus(true, "a|b!");
  // The bar and the exclamation mark have a meaning in RIPscrip, so they go out with a backslash
  // before them. The local screen below shows the text unescaped.
  EXPECT_EQ(Described(capture().Take()),
            (std::vector<std::string>{
                "RIP_FONT_STYLE(0,0,1,0)",
                "RIP_BUTTON_STYLE(202,12,2,33024,0,0,15,15,8,7,0,0,0,0,0)",
                "RIP_BUTTON(192,241,0,0,0,0,0,\"<>a\\|b\\!\")",
            }));
  EXPECT_EQ(presentation.currentLook, kNoLook);  // its own style is in force now
  // Centred in 40 columns from column 15: (40 - 4) / 2 = 18 spaces, then the four characters,
  // ending at column 36.
  EXPECT_EQ(testsupport::ScreenRow(23, 15, 36), "                  a|b!");

  // Only the local screen.
  ShowStatus(false, "Game over.");
  rip::RipFlush();
  EXPECT_EQ(capture().Take(), "");
  EXPECT_EQ(testsupport::ScreenRow(23, 1, 80),
            std::string(14, ' ') + std::string(15, ' ') + "Game over." + std::string(41, ' '));
}

TEST_F(BoardTest, GameStateTexts) {
  RipCaller();
  PlaceNoviceBoard();
  struct Case {
    bool gameOver, clickMarks;
    const char* sent;
  } cases[] = {
      {false, false, "<>Start Sweeping\\!"},
      {false, true, "<>Click to mark"},
      {true, false, "<>Game over."},
      {true, true, "<>Game over."},
  };
  for (const Case& c : cases) {
    minefield.gameOver = c.gameOver;
    presentation.clickMarks = c.clickMarks;
    ShowGameState(true);
    EXPECT_NE(capture().Take().find(c.sent), std::string::npos) << c.sent;
  }
}

TEST_F(BoardTest, WithoutRipscripNothingIsSent) {
  // Remote but with ripMode left alone, so what keeps the stream empty is the missing RIPscrip and
  // not a local session.
  door::doorParams.remote = true;
  door::doorParams.noCarrierCheck = true;
  // Marks, numbers, a set-off mine and a wrong mark are all on the board, so squares with
  // different styles and the cross are tried as well.
  Lay(Novice, {"x.1.....", "........", "!#X.....", "........", "........", "........",
               "........", "........"});
  DrawScreen();
  DrawCell(0, 0, kDrawAfresh);
  DrawCell(2, 0, kCopyAlways);
  minefield.minesLeft = 3;
  ShowMinesLeft();
  ShowStatus(true, "Blammo!");
  rip::RipFlush();
  EXPECT_EQ(capture().out, "");
  EXPECT_EQ(testsupport::ScreenRow(20, 60, 73), "Mines Left:  3");
}

TEST_F(BoardTest, TimeIndicatorForgetsTheSquareStyle) {
  // The time indicator draws with a style of its own; the next square resends its own.
  RipCaller();
  LayNew(Novice, {});
  DrawScreen();
  capture().Clear();
  presentation.currentLook = 2;
  // Makes the indicator count as not yet shown, so that Refresh has something to draw.
  door::timeLimit.lastShown = door::TimeLimit::kNothingShown;
  door::timeLimit.Refresh();
  EXPECT_EQ(presentation.currentLook, kNoLook);
}

}  // namespace
