// The board's text mirror on the local screen: the whole picture DrawScreen leaves,
// its colours, the text buttons' hot regions, and the keyboard cursor's highlight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/bios/console.h"
#include "platform/bios/cp437.h"
#include "rip/rip_writer.h"
#include "support/boards.h"
#include "support/machine_fixture.h"
#include "support/screen.h"
#include "ui/local_mouse.h"

namespace {

using namespace game;

class MirrorTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    rip::RipWriterInit();
    testsupport::StartBoardUnits("Test Caller");
    door::EnableLocalMouse(true);
  }

  // The board in the letters of support/boards.h; no rows: every square covered.
  void Lay(uint8_t level, const std::vector<std::string>& rows) {
    std::string wrong = testsupport::LayBoard(level, rows);
    ASSERT_TRUE(wrong.empty()) << wrong;
  }
};

// An 80 x 24 picture built by placing texts, compared row by row.
struct Picture {
  std::vector<std::vector<std::string>> cells =
      std::vector<std::vector<std::string>>(24, std::vector<std::string>(80, " "));
  void Put(int column, int row, const std::string& glyphs) {
    for (size_t i = 0; i < glyphs.size();) {
      size_t len = uint8_t(glyphs[i]) < 0x80 ? 1 : uint8_t(glyphs[i]) < 0xE0 ? 2 : 3;
      cells[row - 1][column - 1] = glyphs.substr(i, len);
      i += len;
      ++column;
    }
  }
  void Repeat(int column, int row, const std::string& glyph, int n) {
    for (int i = 0; i < n; ++i) Put(column + i, row, glyph);
  }
  // A frame from (left, top) to (right, bottom): corners top-left, top-right,
  // bottom-left, bottom-right, then the edges; the inside filled with fill unless empty.
  void Box(int left, int top, int right, int bottom, const std::string (&corners)[4],
           const std::string& horizontal, const std::string& vertical,
           const std::string& fill = "") {
    Put(left, top, corners[0]);
    Repeat(left + 1, top, horizontal, right - left - 1);
    Put(right, top, corners[1]);
    for (int row = top + 1; row < bottom; ++row) {
      Put(left, row, vertical);
      if (!fill.empty()) Repeat(left + 1, row, fill, right - left - 1);
      Put(right, row, vertical);
    }
    Put(left, bottom, corners[2]);
    Repeat(left + 1, bottom, horizontal, right - left - 1);
    Put(right, bottom, corners[3]);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (const auto& row : cells) {
      std::string s;
      for (const auto& g : row) s += g;
      out.push_back(s);
    }
    return out;
  }
};

std::vector<std::string> ScreenRows() {
  std::vector<std::string> out;
  for (int row = 1; row <= 24; ++row) out.push_back(testsupport::ScreenRow(row));
  return out;
}

TEST_F(MirrorTest, NoviceScreenInLocalMode) {
  Lay(Novice, {"..x.....", "1.......", "........", "....2...", "........", "........",
               ".......0", "........"});
  minefield.keyboardCursor = false;
  DrawScreen();

  Picture p;
  p.Put(1, 1, "Local mode. Graphics are only available to callers with RIP terminals.");
  p.Put(58, 3, "      Novice");
  // The board's box, double lines, filled with light shade.
  p.Box(12, 3, 50, 20, {"╔", "╗", "╚", "╝"}, "═", "║", "░");
  // The menu's box, single lines.
  p.Box(58, 4, 76, 18, {"┌", "┐", "└", "┘"}, "─", "│");
  // The text buttons with their shadows.
  const char* buttons[] = {"    About    ", "    Help     ", "  New Game   ",
                           " High Scores ", "   Redraw    ", "    Quit     "};
  for (int i = 0; i < 6; ++i) {
    p.Put(60, 6 + 2 * i, std::string(buttons[i]) + "▄");
    p.Repeat(61, 7 + 2 * i, "▀", 13);
  }
  p.Put(60, 20, "Mines Left:  9");  // one mark
  // The squares at column 28, row 8.
  const char* squares[] = {"··♦·····", "1·······", "········", "····2···",
                           "········", "········", "······· ", "········"};
  for (int r = 0; r < 8; ++r) p.Put(28, 8 + r, squares[r]);
  std::vector<std::string> shown = ScreenRows(), expected = p.Rows();
  for (int row = 0; row < 24; ++row) EXPECT_EQ(shown[row], expected[row]) << "row " << row + 1;

  // Colours: the squares, the boxes, the buttons, the text.
  EXPECT_EQ(testsupport::ScreenAttrs(8, 28, 30), "313134");
  EXPECT_EQ(testsupport::ScreenAttrs(9, 28, 28), "05");
  EXPECT_EQ(testsupport::ScreenAttrs(11, 32, 32), "0A");
  EXPECT_EQ(testsupport::ScreenAttrs(14, 35, 35), "0F");
  EXPECT_EQ(testsupport::ScreenAttrs(3, 12, 13), "1414");
  EXPECT_EQ(testsupport::ScreenAttrs(5, 58, 59), "3434");
  EXPECT_EQ(testsupport::ScreenAttrs(6, 64, 65), "1F1E");  // the hotkey A, then b
  EXPECT_EQ(testsupport::ScreenAttrs(3, 64, 64), "0F");
  EXPECT_EQ(testsupport::ScreenAttrs(20, 60, 60), "0F");
  EXPECT_EQ(platform::console::TextAttr(), 0x0F);
}

TEST_F(MirrorTest, TextButtonsAnswerWithTheirKeys) {
  Lay(Novice, {});
  DrawScreen();
  ASSERT_NE(door::activeHotRegions, nullptr);
  const ui::HotRegionList& list = *door::activeHotRegions;
  EXPECT_EQ(list.count, 6);
  struct Case {
    uint16_t key;
    std::string text;
    uint16_t row;
  };
  const Case cases[] = {{'A', "A", 6},   {'H', "H", 8},      {'N', "N", 10},
                        {'S', "S", 12},  {'R', "\x17", 14},  {'Q', "\x1B", 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(ui::HotRegionText(list, c.key), c.text) << "key " << char(c.key);
    ui::MouseClick click{c.row, 73, 1};  // the shadow cell answers too
    EXPECT_EQ(ui::FindHotRegion(list, click), c.key) << "key " << char(c.key);
  }
}

TEST_F(MirrorTest, LevelLayouts) {
  struct Case {
    uint8_t level;
    const char* name;  // as it stands from column 58 of row 3
    int column, row;   // square (0, 0)
  };
  const Case cases[] = {{Novice, "      Novice", 28, 8},
                        {Intermediate, "   Intermediate", 23, 4},
                        {Expert, "      Expert", 15, 4}};
  for (const Case& c : cases) {
    Lay(c.level, {});
    minefield.cells[0][0] = 1;
    minefield.cells[minefield.width - 1][minefield.height - 1] = 2;
    DrawScreen();
    std::string name = c.name;
    EXPECT_EQ(testsupport::ScreenRow(3, 58, 57 + int(name.size())), name) << c.name;
    EXPECT_EQ(testsupport::ScreenRow(c.row, c.column, c.column), "1") << c.name;
    EXPECT_EQ(testsupport::ScreenRow(c.row + minefield.height - 1,
                                     c.column + minefield.width - 1,
                                     c.column + minefield.width - 1),
              "2")
        << c.name;
  }
}

TEST_F(MirrorTest, KeyboardCursorHighlight) {
  Lay(Novice, {});
  minefield.keyboardCursor = true;
  DrawScreen();
  // DrawScreen puts the highlight on the cursor square: its attribute inverted.
  EXPECT_EQ(testsupport::ScreenAttrs(8, 28, 29), "CE31");

  MoveCursor(-1, 0);  // from column 0 to the last column of the row
  EXPECT_EQ(minefield.cursorX, 7);
  EXPECT_EQ(minefield.cursorY, 0);
  EXPECT_EQ(testsupport::ScreenAttrs(8, 28, 35), "31313131313131CE");

  MoveCursor(0, -1);  // from the top row to the bottom one
  EXPECT_EQ(minefield.cursorY, 7);
  EXPECT_EQ(testsupport::ScreenAttrs(8, 35, 35), "31");
  EXPECT_EQ(testsupport::ScreenAttrs(15, 35, 35), "CE");

  // (0, 0) toggles it, as ApplyMove does around a move.
  MoveCursor(0, 0);
  EXPECT_EQ(testsupport::ScreenAttrs(15, 35, 35), "31");
  MoveCursor(0, 0);
  EXPECT_EQ(testsupport::ScreenAttrs(15, 35, 35), "CE");
  EXPECT_EQ(testsupport::ScreenRow(15, 35, 35), "·");  // the character stays
}

TEST_F(MirrorTest, NoHighlightWithoutTheKeyboardCursor) {
  Lay(Novice, {});
  minefield.keyboardCursor = false;
  DrawScreen();
  MoveCursor(1, 1);
  EXPECT_EQ(minefield.cursorX, 1);
  EXPECT_EQ(testsupport::ScreenAttrs(8, 28, 29), "3131");
  EXPECT_EQ(testsupport::ScreenAttrs(9, 29, 29), "31");
}

TEST_F(MirrorTest, HighlightBringsTheCallersCursorToTheSquare) {
  door::doorParams.remote = true;
  door::doorParams.noCarrierCheck = true;
  Lay(Novice, {});
  minefield.keyboardCursor = true;
  DrawScreen();
  MoveCursor(2, 1);
  EXPECT_EQ(platform::console::WhereX(), 30);
  EXPECT_EQ(platform::console::WhereY(), 9);
}

TEST_F(MirrorTest, StatusLineIsCentredInFortyColumns) {
  Lay(Novice, {});
  DrawScreen();
  ShowStatus(true, "You took 75 seconds");  // 19 characters: 10 spaces before
  EXPECT_EQ(testsupport::ScreenRow(23), std::string(24, ' ') + "You took 75 seconds" +
                                            std::string(37, ' '));
  ShowGameState(false);
  EXPECT_EQ(testsupport::ScreenRow(23), std::string(26, ' ') + "Start Sweeping!" +
                                            std::string(39, ' '));
}

}  // namespace
