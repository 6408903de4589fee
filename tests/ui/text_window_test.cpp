/*
 * Opens text windows on the simulated screen and compares characters, attributes and console state
 * with what a user should see. Init saves the area under the window and its shadow, draws the
 * frame and makes the inside the current console window; Done puts back the cells, window, colour
 * and cursor. The saves lie on a shared stack, so nested windows close in reverse order. The later
 * tests use the save, restore and redraw functions directly, on a stack of their own, and count
 * the BIOS writes they cause.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/console.h"
#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"
#include "support/machine_fixture.h"
#include "support/screen.h"
#include "ui/text_window.h"

using platform::FarPtr;
using platform::Regs;
using testsupport::ScreenAttrs;
using testsupport::ScreenRow;
using testsupport::ScreenText;
namespace console = platform::console;
using ui::TextWindow;

namespace {

class TextWindows : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    console::Start();
    ui::TextWindowStart();
    console::SetWindow(1, 1, 80, 24);  // the door's window above the status line
  }
  void TearDown() override {
    ui::TextWindowStart();
    MachineTest::TearDown();
  }
  // Counts the cells written (int 10h function 09h) from now on.
  void CountWrites() {
    // The position is read from the BIOS data area before the call goes on to the old handler:
    // column at 450h, row at 451h, both from 0, hence the + 1. Each call of function 09h adds one
    // entry, whatever its repeat count in CX.
    hook_ = m.HookVector(
        0x10,
        [this](Regs& r) {
          if (r.ah() == 0x09) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%d,%d", m.mem.Read8(0x451) + 1,
                          m.mem.Read8(0x450) + 1);
            writes.push_back(buf);
          }
          m.Call(bios_, r);
        },
        &bios_);
  }
  // The order of the entries matters: tests compare the whole list, so a cell written twice or out
  // of turn fails them.
  std::vector<std::string> writes;  // "row,col" of each cell written

 private:
  platform::Registration hook_;
  FarPtr bios_;
};

// The attributes come out as 70h inside (7 * 16 + 0) and 1Fh on the frame (1 * 16 + 15), the
// values that the attribute checks below expect.
const uint32_t kColours = ui::WindowColours(0, 7, 15, 1);  // black on grey, white on blue

// A place of -1 centres the window. The area is 80 columns by 24 rows, without the status line.
TEST_F(TextWindows, CentredWindowFrameShadowAndSave) {
  // Dots everywhere, and one marked cell under the shadow to show it keeps characters.
  for (int i = 0; i < 80 * 25; ++i) m.mem.Write16(platform::kTextLinear + i * 2, 0x072E);
  m.mem.Write8(platform::kTextLinear + (9 * 80 + 59) * 2, '$');  // row 10, col 60
  TextWindow w;
  w.Init(-1, -1, 40, 7, "Hello", 1, kColours, 2, 2, false);
  // Left is (80 - 40) / 2 = 20, and top is (24 - 7) / 2 = 8, rounded down. The far edges are
  // inclusive: 20 + 40 - 1 = 59 and 8 + 7 - 1 = 14.
  EXPECT_EQ(w.left, 20);
  EXPECT_EQ(w.right, 59);
  EXPECT_EQ(w.top, 8);
  EXPECT_EQ(w.bottom, 14);
  EXPECT_EQ(w.InnerWidth(), 38);
  EXPECT_EQ(w.InnerHeight(), 5);
  // 19 dots before the frame and 21 after it fill the row of 80. The row with the '$' drops one
  // dot from the tail to keep that width.
  const std::string dots(19, '.'), tail(21, '.'), full(80, '.');
  EXPECT_EQ(ScreenText(7, 16),
            full + "\n" +
            dots + "╔═══════════════ Hello ════════════════╗" + tail + "\n" +
            dots + "║                                      ║" + tail + "\n" +
            dots + "║                                      ║$" + tail.substr(1) + "\n" +
            dots + "║                                      ║" + tail + "\n" +
            dots + "║                                      ║" + tail + "\n" +
            dots + "║                                      ║" + tail + "\n" +
            dots + "╚══════════════════════════════════════╝" + tail + "\n" +
            full + "\n" + full + "\n");
  // Shadow attribute 08h: columns 60-61 of rows 9-14, row 15 from column 22 to 61.
  auto attrsRow = [](const std::string& cells) {  // a letter per cell: s shadow, f frame, i inside
    std::string out;
    for (char c : cells) out += c == 's' ? "08" : c == 'f' ? "1F" : c == 'i' ? "70" : "07";
    return out;
  };
  // Each check covers columns 18 to 63, 46 cells, so two untouched cells show on either side of
  // the window with its shadow. The top row has no shadow, as the shadow starts one row lower.
  EXPECT_EQ(ScreenAttrs(8, 18, 63), attrsRow(".." + std::string(40, 'f') + "...."));
  for (int row = 9; row <= 13; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ScreenAttrs(row, 18, 63),
              attrsRow("..f" + std::string(38, 'i') + "fss.."));
  }
  EXPECT_EQ(ScreenAttrs(14, 18, 63), attrsRow(".." + std::string(40, 'f') + "ss.."));
  // The shadow row is as wide as the window but two columns to the right, so columns 20 and 21
  // stay as they were.
  EXPECT_EQ(ScreenAttrs(15, 18, 63), attrsRow("...." + std::string(40, 's') + ".."));
  EXPECT_EQ(ScreenAttrs(16, 18, 63), attrsRow(std::string(46, '.')));
  // The inside is current, in the inner colours.
  EXPECT_EQ(console::GetWindow().left, 21);
  EXPECT_EQ(console::GetWindow().top, 9);
  EXPECT_EQ(console::GetWindow().right, 58);
  EXPECT_EQ(console::GetWindow().bottom, 13);
  EXPECT_EQ(console::TextAttr(), 0x70);
  // The save covers rows 8 to 15 and columns 20 to 61.
  auto* save = static_cast<ui::ScreenSave*>(ui::windowSaveStack.First());
  ASSERT_NE(save, nullptr);
  // The save is one row and two columns larger than the window. If it held only the frame's
  // rectangle, Done would leave the shadow on the screen.
  EXPECT_EQ(save->top, 8);
  EXPECT_EQ(save->bottom, 15);
  EXPECT_EQ(save->left, 20);
  EXPECT_EQ(save->right, 61);
  w.Done();
}

// Centring gives (24 - 24) / 2 = 0, which is no valid row, so the top is raised to 1.
TEST_F(TextWindows, CentredWindowAsHighAsTheAreaStartsAtRowOne) {
  TextWindow w;
  w.Init(-1, -1, 10, 24, "", 0, kColours, 1, 1, false);
  EXPECT_EQ(w.top, 1);
  EXPECT_EQ(w.bottom, 24);
  EXPECT_EQ(w.left, 35);
  EXPECT_EQ(ScreenRow(1, 35, 44), "┌────────┐");
  EXPECT_EQ(ScreenRow(24, 35, 44), "└────────┘");
  // The shadow row falls on row 25 and is put back with the rest.
  EXPECT_EQ(ScreenAttrs(25, 36, 47), "070808080808080808080807");
  w.Done();
  // ScreenText trims trailing blanks, so an empty screen is 25 bare line ends.
  EXPECT_EQ(ScreenText(), std::string(25, '\n'));
  EXPECT_EQ(ScreenAttrs(25, 36, 47), "070707070707070707070707");
}

// 1 is a single line and 2 a double one. The corners depend on both values, so all four pairs are
// tried.
TEST_F(TextWindows, FourFrameStyles) {
  struct Case {
    uint8_t horizontal, vertical;
    std::string top, middle, bottom;
  } cases[] = {
      {2, 2, "╔════╗", "║    ║", "╚════╝"},
      {1, 1, "┌────┐", "│    │", "└────┘"},
      {2, 1, "╒════╕", "│    │", "╘════╛"},
      {1, 2, "╓────╖", "║    ║", "╙────╜"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.horizontal) + "," + std::to_string(c.vertical));
    TextWindow w;
    w.Init(5, 3, 6, 3, "", 0, kColours, c.horizontal, c.vertical, false);
    EXPECT_EQ(ScreenRow(3, 5, 10) + "\n" + ScreenRow(4, 5, 10) + "\n" + ScreenRow(5, 5, 10),
              c.top + "\n" + c.middle + "\n" + c.bottom);
    w.Done();
  }
}

// A vertical style of 0 means no frame, whatever the horizontal one says. The edge cells are still
// blanked in the frame colours, 4Eh here, and the inside begins one cell further in.
TEST_F(TextWindows, NoFrameStillShowsTheTitleAndClearsTheTopRowInFrameColours) {
  testsupport::FillScreenPattern();
  TextWindow w;
  w.Init(11, 5, 12, 4, "Ab", 0, ui::WindowColours(0, 7, 14, 4), 1, 0, false);
  EXPECT_EQ(ScreenRow(5, 11, 22), "   Ab       ");
  EXPECT_EQ(ScreenAttrs(5, 11, 22), "4E4E4E4E4E4E4E4E4E4E4E4E");
  EXPECT_EQ(ScreenRow(6, 11, 22), "            ");
  EXPECT_EQ(ScreenAttrs(6, 11, 13), "4E7070");
  EXPECT_EQ(ScreenRow(8, 11, 22), "            ");
  w.Done();
}

// Columns count inside the frame, where 18 are free. A title keeps a blank and a piece of line on
// each side, which leaves 18 - 4 = 14 characters. Once cut to 14, a centred title starts at (18 -
// 14) / 2 + 1 = 3, the same column as a left-aligned one.
TEST_F(TextWindows, TitlesAreCutAndAligned) {
  struct Case {
    const char* name;
    uint8_t align;
    std::string title, topRow;
  } cases[] = {
      {"left: column 3", 0, "Ab", "╔═ Ab ═════════════╗"},
      {"centred: column (18 - 2) / 2 + 1", 1, "Ab", "╔═══════ Ab ═══════╗"},
      {"right: column 18 - 2 - 1", 2, "Ab", "╔═════════════ Ab ═╗"},
      {"cut to inner width - 4", 1, "ABCDEFGHIJKLMNOPQRST", "╔═ ABCDEFGHIJKLMN ═╗"},
      {"wider than the whole frame", 0, std::string(300, 'x'), "╔═ xxxxxxxxxxxxxx ═╗"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextWindow w;
    w.Init(1, 1, 20, 3, c.title, c.align, kColours, 2, 2, false);
    EXPECT_EQ(w.InnerWidth(), 18);
    EXPECT_EQ(ScreenRow(1, 1, 20), c.topRow);
    w.Done();
  }
}

TEST_F(TextWindows, DividerJoinsTheFrameWithTees) {
  struct Case {
    uint8_t vertical, dividerStyle;
    std::string row;
  } cases[] = {
      {2, 1, "╟──────╢"}, {2, 2, "╠══════╣"}, {1, 1, "├──────┤"}, {1, 2, "╞══════╡"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vertical) + "," + std::to_string(c.dividerStyle));
    TextWindow w;
    w.Init(3, 2, 8, 5, "", 0, kColours, 2, c.vertical, false);
    // The row counts from the first row inside the frame: with the top edge on row 2, inner row 2
    // is screen row 4.
    w.DrawDivider(2, c.dividerStyle);
    EXPECT_EQ(ScreenRow(4, 3, 10), c.row);
    EXPECT_EQ(console::GetWindow().left, 4);  // the inside is current again
    w.DrawDivider(0, 1);  // rows outside the inside are ignored
    // Height 5 leaves inner rows 1 to 3. Rows 0 and 4 would fall on the top and bottom edges, so
    // the corners are compared to show that neither was overdrawn.
    w.DrawDivider(4, 1);
    EXPECT_EQ(ScreenRow(2, 3, 10) + ScreenRow(6, 3, 10),
              c.vertical == 2 ? "╔══════╗╚══════╝" : "╒══════╕╘══════╛");
    w.Done();
  }
}

TEST_F(TextWindows, DoneRestoresScreenWindowColourAndCursor) {
  testsupport::FillScreenPattern();
  std::string before = ScreenText();
  // ScreenText holds characters only, so colours are collected separately; otherwise a restore
  // that lost the attributes would pass.
  std::string beforeAttrs;
  for (int row = 1; row <= 25; ++row) beforeAttrs += ScreenAttrs(row, 1, 80) + "\n";
  // Colour and cursor are set before the first Init because that is the state the last Done must
  // bring back.
  console::SetTextAttr(0x1E);
  console::GotoXY(7, 9);
  TextWindow outer, inner;
  outer.Init(-1, -1, 30, 10, "Outer", 1, kColours, 2, 2, true);
  EXPECT_FALSE(platform::video::CursorVisible());
  console::Write("inside");
  inner.Init(2, 2, 10, 4, "In", 0, kColours, 1, 1, false);
  inner.Done();
  // The same object is opened a second time to show that Done leaves it fit for another Init.
  inner.Init(2, 2, 10, 4, "In", 0, kColours, 1, 1, false);
  inner.Done();
  // Closing the inner window must make the outer one's inside current again, not the full-width
  // window from SetUp.
  EXPECT_EQ(console::GetWindow().left, outer.left + 1);
  outer.Done();
  std::string afterAttrs;
  for (int row = 1; row <= 25; ++row) afterAttrs += ScreenAttrs(row, 1, 80) + "\n";
  EXPECT_EQ(ScreenText(), before);
  EXPECT_EQ(afterAttrs, beforeAttrs);
  EXPECT_EQ(console::WhereX(), 7);
  EXPECT_EQ(console::WhereY(), 9);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  EXPECT_EQ(console::GetWindow().bottom, 24);
  EXPECT_TRUE(platform::video::CursorVisible());
  EXPECT_TRUE(ui::windowSaveStack.IsEmpty());
}

TEST_F(TextWindows, WindowLargerThanTheScreenStaysOnIt) {
  testsupport::FillScreenPattern();
  // The screen takes 80 * 25 * 2 = 4000 bytes, so offset 4000 is the first byte behind it. The
  // marker there changes if a window, its shadow or its restore runs past the end.
  m.mem.Write8(platform::kTextLinear + 4000, 0x5A);
  struct Case {
    const char* name;
    int16_t x, y, width, height;
  } cases[] = {{"centred, too big", -1, -1, 200, 90},
               {"placed past the edge", 70, 20, 30, 10},
               {"zero size", 5, 5, 0, 0},
               {"negative place", -7, -3, 10, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextWindow* w = new TextWindow;
    w->Init(c.x, c.y, c.width, c.height, "A title far longer than any frame", 1, kColours,
            2, 2, false);
    EXPECT_GE(w->left, 1);
    EXPECT_LE(w->right, 80);
    EXPECT_GE(w->top, 1);
    EXPECT_LE(w->bottom, 24);
    // The text is longer than the smaller windows can hold, so wrapping and scrolling are tried
    // too, not just drawing.
    console::Write("some text that wraps and scrolls the little window a few times over");
    w->Done(true);
    EXPECT_EQ(m.mem.Read8(platform::kTextLinear + 4000), 0x5A);
  }
}

// A side shorter than 3 is raised to 3, which leaves one cell inside the frame. A request for 2 by
// 4 gives 3 by 4, and 0 by 0 gives 3 by 3.
TEST_F(TextWindows, SmallestWindowsFrameOneCellAndMakeItCurrent) {
  struct Case {
    const char* name;
    int16_t width, height;
    uint8_t vertical;
    std::vector<std::string> rows;   // from column 3, row 2
    std::vector<std::string> cells;  // f frame colours, i inner colours
  } cases[] = {
      {"2 wide", 2, 4, 2, {"╔═╗", "║ ║", "║ ║", "╚═╝"}, {"fff", "fif", "fif", "fff"}},
      {"2 high", 4, 2, 2, {"╔══╗", "║  ║", "╚══╝"}, {"ffff", "fiif", "ffff"}},
      {"2 by 2", 2, 2, 1, {"╒═╕", "│ │", "╘═╛"}, {"fff", "fif", "fff"}},
      {"nothing", 0, 0, 2, {"╔═╗", "║ ║", "╚═╝"}, {"fff", "fif", "fff"}},
      {"2 wide without a frame", 2, 3, 0, {"   ", "   ", "   "}, {"fff", "fif", "fff"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The pattern has no blanks and only attributes 1 to 7, so a cell that Init failed to write
    // cannot match the expected picture.
    testsupport::FillScreenPattern();
    TextWindow w;
    w.Init(3, 2, c.width, c.height, "", 0, kColours, 2, c.vertical, false);
    // The corner comes from the expected picture, not from the requested size, because the window
    // may be larger than asked for. For 2 by 2 the picture is 3 by 3, so the last column is 3 + 3
    // - 1 = 5 and the last row 4.
    int lastCol = 3 + int(c.cells[0].size()) - 1, lastRow = 2 + int(c.rows.size()) - 1;
    std::string shown, attrs, expected, expectedAttrs;
    for (int row = 2; row <= lastRow; ++row) {
      shown += ScreenRow(row, 3, lastCol) + "\n";
      attrs += ScreenAttrs(row, 3, lastCol) + "\n";
      expected += c.rows[size_t(row - 2)] + "\n";
      for (char cell : c.cells[size_t(row - 2)]) expectedAttrs += cell == 'f' ? "1F" : "70";
      expectedAttrs += "\n";
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(attrs, expectedAttrs);
    // The inside is current: what is written next goes there, not on the frame.
    console::WindowRect inside = console::GetWindow();
    EXPECT_EQ(inside.left, 4);
    EXPECT_EQ(inside.top, 3);
    EXPECT_EQ(inside.right, lastCol - 1);
    EXPECT_EQ(inside.bottom, lastRow - 1);
    w.Done();
  }
}

// SaveScreenRect takes top, left, bottom, right and puts a save on the stack. RedrawChangedCells
// compares the two newest saves, writes the cells in which they differ and removes both;
// RestoreScreenRect uses up one.
TEST_F(TextWindows, SaveRestoreAndRedrawWriteExactlyTheCellsNeeded) {
  testsupport::FillScreenPattern();
  ui::ItemList stack;
  ui::RestoreScreenRect(stack);  // an empty stack: nothing happens
  ui::RedrawChangedCells(stack);
  // This position goes into the saves that follow, and both redraw and restore must bring the
  // cursor back to it.
  console::GotoXY(40, 12);
  ui::SaveScreenRect(1, 1, 24, 80, stack);
  ui::SaveScreenRect(1, 1, 24, 80, stack);
  CountWrites();
  ui::RedrawChangedCells(stack);  // two identical saves
  EXPECT_TRUE(writes.empty());
  EXPECT_TRUE(stack.IsEmpty());

  ui::SaveScreenRect(1, 1, 24, 80, stack);
  std::string drawn = ScreenText();
  // Change three cells straight in memory (as a drawing the mirror did not see).
  m.mem.Write8(platform::kTextLinear + (2 * 80 + 4) * 2, '#');       // row 3, col 5
  // The + 1 selects the attribute byte, so a change of colour alone must count as a changed cell.
  m.mem.Write8(platform::kTextLinear + (9 * 80 + 79) * 2 + 1, 0x4F);  // row 10, col 80
  m.mem.Write8(platform::kTextLinear + (23 * 80 + 0) * 2, '@');       // row 24, col 1
  m.mem.Write8(platform::kTextLinear + (24 * 80 + 0) * 2, '!');       // row 25: not saved
  // The older save is the picture before the changes and this one the picture after them. The
  // redraw sends the newer state, so the screen's contents stay as they are.
  ui::SaveScreenRect(1, 1, 24, 80, stack);
  std::string changed = ScreenText();
  ui::RedrawChangedCells(stack);
  EXPECT_EQ(writes, (std::vector<std::string>{"3,5", "10,80", "24,1"}));
  EXPECT_EQ(ScreenText(), changed);
  EXPECT_EQ(console::WhereX(), 40);
  EXPECT_EQ(console::WhereY(), 12);

  // A restore writes every cell of its rectangle back, then the cursor cell.
  writes.clear();
  ui::SaveScreenRect(2, 3, 3, 5, stack);
  console::GotoXY(3, 2);
  console::Write("xyz");
  // The cursor is moved away so that its return to column 40, row 12 can only come from the save.
  console::GotoXY(1, 1);
  ui::RestoreScreenRect(stack);
  // Three writes come from "xyz", six from the saved rectangle of two rows by three columns, and
  // one from the cell where the cursor ends up.
  EXPECT_EQ(writes, (std::vector<std::string>{"2,3", "2,4", "2,5",                 // xyz
                                              "2,3", "2,4", "2,5", "3,3", "3,4", "3,5",
                                              "12,40"}));
  EXPECT_EQ(ScreenText(), changed);
  EXPECT_EQ(console::WhereX(), 40);
  EXPECT_EQ(console::WhereY(), 12);
}

TEST_F(TextWindows, CursorShapes) {
  ui::HideCursor();
  // Bit 5 of the start line, 20h in the high byte, switches the cursor off.
  EXPECT_EQ(platform::video::CursorShape(), 0x2020);
  ui::ShowCursor();
  EXPECT_EQ(platform::video::CursorShape(), 0x0607);
  Regs r;
  r.ax = 0x0007;  // monochrome mode
  m.Int(0x10, r);
  ui::HideCursor();
  ui::ShowCursor();
  EXPECT_EQ(platform::video::CursorShape(), 0x0C0D);
}

}  // namespace
