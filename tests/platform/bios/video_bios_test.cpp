/*
 * Drives the video BIOS through int 10h as a DOS program would, then checks the returned
 * registers, the BIOS data area and the text screen. The fixture's helpers each wrap one BIOS
 * function and build on one another: Goto and Teletype go through Call, and LetterRows uses both
 * Goto and Call. Positions passed to the BIOS count from 0, but the screen helpers count rows and
 * columns from 1, so Goto(3, 10) is ScreenRow(4) from column 11. The tests on hooking and on
 * strings fill in Regs themselves, because they need ES:BP or a chain of calls.
 */
#include <string>
#include <vector>

#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"
#include "support/machine_fixture.h"
#include "support/screen.h"

using platform::FarPtr;
using platform::Regs;
using testsupport::ScreenAttr;
using testsupport::ScreenAttrs;
using testsupport::ScreenRow;
using testsupport::ScreenText;

namespace {

class VideoBios : public testsupport::MachineTest {
 protected:
  Regs Call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return IntWith(0x10, ax, bx, cx, dx);
  }
  // Function 02h takes the row in DH and the column in DL; BX 0 selects page 0.
  void Goto(int row, int col) { Call(0x0200, 0, 0, uint16_t(row << 8 | col)); }
  void Teletype(const std::string& s) {
    // Without the uint8_t cast a negative char would be sign-extended and overwrite the function
    // number in AH.
    for (char c : s) Call(uint16_t(0x0E00 | uint8_t(c)));
  }
  // Fills each row with its own letter ('A' on row 1) in attribute 07h.
  void LetterRows() {
    for (int row = 0; row < 25; ++row) {
      Goto(row, 0);
      // Function 09h leaves the cursor alone, so filling row 25 to its last cell does not scroll
      // the screen. That row gets 'Y'.
      Call(uint16_t(0x0900 | ('A' + row)), 0x07, 80);
    }
  }
};

TEST_F(VideoBios, StartsInMode3WithBlankScreenAndCursorInDataArea) {
  Regs r = Call(0x0F00);
  EXPECT_EQ(r.al(), 3);
  EXPECT_EQ(r.ah(), 80);
  EXPECT_EQ(r.bh(), 0);
  EXPECT_EQ(m.mem.Read8(0x449), 3);
  EXPECT_EQ(ScreenText(), std::string(25, '\n'));
  EXPECT_EQ(ScreenAttr(1, 1), 0x07);
  EXPECT_EQ(ScreenAttr(25, 80), 0x07);

  Goto(12, 34);
  EXPECT_EQ(m.mem.Read16(0x450), 12 << 8 | 34);
  // Bit 5 of the start line in CH hides the cursor, which is why CursorVisible is false below.
  Call(0x0100, 0, 0x2000);
  EXPECT_EQ(m.mem.Read16(0x460), 0x2000);
  r = Call(0x0300);
  EXPECT_EQ(r.dx, 12 << 8 | 34);
  EXPECT_EQ(r.cx, 0x2000);
  EXPECT_FALSE(platform::video::CursorVisible());

  // Setting a mode clears the screen and homes the cursor; mode 7 has its own shape.
  Call(0x0900 | 'x', 0x1F, 5);
  Call(0x0007);
  EXPECT_EQ(Call(0x0F00).al(), 7);
  EXPECT_EQ(ScreenText(13, 13), "\n");
  EXPECT_EQ(m.mem.Read16(0x450), 0);
  EXPECT_EQ(m.mem.Read16(0x460), 0x0C0D);
}

TEST_F(VideoBios, WriteRepeatedReadBackAndStopAtScreenEnd) {
  Goto(2, 78);
  // Only two cells are left on this row, columns 79 and 80; the third 'Q' lands in column 1 of the
  // next.
  Call(0x0900 | 'Q', 0x1E, 3);  // runs into the next row
  EXPECT_EQ(ScreenRow(3, 79, 80) + ScreenRow(4, 1, 2), "QQQ ");
  EXPECT_EQ(ScreenAttrs(3, 79, 80) + ScreenAttrs(4, 1, 2), "1E1E1E07");
  EXPECT_EQ(m.mem.Read16(0x450), 2 << 8 | 78);  // the cursor stays

  Call(0x0A00 | 'z', 0, 2);  // character only
  EXPECT_EQ(ScreenRow(3, 79, 80), "zz");
  EXPECT_EQ(ScreenAttrs(3, 79, 80), "1E1E");
  Regs r = Call(0x0800);
  EXPECT_EQ(r.al(), 'z');
  EXPECT_EQ(r.ah(), 0x1E);

  // A count past the last cell stops there; memory after the page stays untouched.
  m.mem.Write8(platform::kTextLinear + 4000, 0x55);
  Goto(24, 79);
  Call(0x0900 | '#', 0x4F, 500);
  EXPECT_EQ(ScreenRow(25, 80, 80), "#");
  EXPECT_EQ(m.mem.Read8(platform::kTextLinear + 4000), 0x55);
  // So does a cursor placed off the screen.
  Goto(30, 90);
  Call(0x0900 | '#', 0x4F, 1);
  EXPECT_EQ(m.mem.Read8(platform::kTextLinear + 4000), 0x55);
}

// AH 06h scrolls up and 07h down, by AL lines; BH is the fill attribute, and CX and DX are the top
// left and bottom right corners, row in the high byte. For example, CX 0001 and DX 0304 are rows 1
// to 4, columns 2 to 5 as the screen helpers count. Scrolling those up one line puts B, C and D in
// rows 1 to 3 and blanks row 4, while columns 1 and 6 keep their letters.
TEST_F(VideoBios, ScrollAndClearAWindow) {
  struct Case {
    const char* name;
    uint16_t ax, bx, cx, dx;
    std::string rows1to6;  // columns 1 to 6 of rows 1 to 6
    std::string attrsRow;  // attributes of row 5, columns 1 to 6
  };
  const Case cases[] = {
      {"up 1 in rows 1-4 cols 2-5", 0x0601, 0x1700, 0x0001, 0x0304,
       "ABBBBA\nBCCCCB\nCDDDDC\nD    D\nEEEEEE\nFFFFFF\n", "070707070707"},
      {"down 2 in rows 2-5 cols 1-6", 0x0702, 0x2000, 0x0100, 0x0405,
       "AAAAAA\n\n\nBBBBBB\nCCCCCC\nFFFFFF\n", "070707070707"},
      {"clear (AL 0) rows 5 cols 2-3", 0x0600, 0x4E00, 0x0401, 0x0402,
       "AAAAAA\nBBBBBB\nCCCCCC\nDDDDDD\nE  EEE\nFFFFFF\n", "074E4E070707"},
      {"more lines than the window clears it", 0x0609, 0x3000, 0x0000, 0x0105,
       "\n\nCCCCCC\nDDDDDD\nEEEEEE\nFFFFFF\n", "070707070707"},
      {"corners off the screen are clipped", 0x0601, 0x0700, 0x1700, 0xFFFF,
       "AAAAAA\nBBBBBB\nCCCCCC\nDDDDDD\nEEEEEE\nFFFFFF\n", "070707070707"},
      {"inverted window does nothing", 0x0600, 0x7000, 0x0505, 0x0101,
       "AAAAAA\nBBBBBB\nCCCCCC\nDDDDDD\nEEEEEE\nFFFFFF\n", "070707070707"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites every character and attribute, so no case sees what the one before it left.
    LetterRows();
    Call(c.ax, c.bx, c.cx, c.dx);
    std::string got;
    for (int row = 1; row <= 6; ++row) {
      std::string line = ScreenRow(row, 1, 6);
      // On a blank row find_last_not_of returns npos, and adding 1 wraps it to 0, so the whole
      // line is erased.
      line.erase(line.find_last_not_of(' ') + 1);
      got += line + "\n";
    }
    EXPECT_EQ(got, c.rows1to6);
    EXPECT_EQ(ScreenAttrs(5, 1, 6), c.attrsRow);
  }
  // The new lines of a scroll take the fill attribute.
  LetterRows();
  Call(0x0601, 0x1700, 0x0001, 0x0304);
  EXPECT_EQ(ScreenAttrs(4, 1, 6), "071717171707");
  EXPECT_EQ(ScreenRow(25), std::string(80, 'Y'));  // row 25 untouched by the clip case
}

TEST_F(VideoBios, TeletypeBellBackspaceReturnLineFeedAndWrap) {
  Goto(3, 10);
  Call(0x0900 | ' ', 0x1F, 10);  // teletype keeps the attributes already there
  // Backspace only moves the cursor, so 'X' then overwrites 'c'. After the return 'Y' goes to
  // column 0, and the line feed keeps column 1, where 'Z' lands one row down. The bell prints
  // nothing, which leaves the cursor at row 4, column 2.
  Teletype("abc\bX\rY\nZ\a");
  EXPECT_EQ(ScreenRow(4, 1, 14), "Y         abX ");
  EXPECT_EQ(ScreenAttrs(4, 11, 13), "1F1F1F");
  EXPECT_EQ(ScreenRow(5, 1, 3), " Z ");
  EXPECT_EQ(platform::video::BellCount(), 1u);
  EXPECT_EQ(m.mem.Read16(0x450), 4 << 8 | 2);
  // Backspace at column 0 stays; the last column wraps to the next row.
  Goto(6, 0);
  Teletype("\b");
  EXPECT_EQ(m.mem.Read16(0x450), 6 << 8 | 0);
  Goto(6, 79);
  Teletype("W");
  EXPECT_EQ(ScreenRow(7, 80, 80), "W");
  EXPECT_EQ(m.mem.Read16(0x450), 7 << 8 | 0);
}

TEST_F(VideoBios, TeletypeAtBottomScrollsThroughTheHookedVector) {
  LetterRows();
  Goto(24, 5);
  Call(0x0900 | 'y', 0x2E, 1);  // the attribute at the cursor fills the new line
  std::vector<std::string> seen;
  FarPtr bios;
  auto hook = m.HookVector(
      0x10,
      [&](Regs& r) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%04X %04X %04X %04X", r.ax, r.bx, r.cx, r.dx);
        seen.push_back(buf);
        // The saved address leads to the handler behind this hook; going through int 10h here
        // would recurse.
        m.Call(bios, r);
      },
      &bios);
  Regs r;
  r.ax = 0x0E0A;
  m.Int(0x10, r);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].substr(0, 4), "0E0A");
  // The BIOS makes its own scroll call through the vector, so a program's hook sees it: up one
  // line over the whole screen, 184F being row 24, column 79, with the 2Eh found at the cursor as
  // fill.
  EXPECT_EQ(seen[1], "0601 2E00 0000 184F");
  EXPECT_EQ(ScreenRow(1, 1, 3), "BBB");
  EXPECT_EQ(ScreenRow(24, 1, 6), "YYYYYy");
  EXPECT_EQ(ScreenRow(25, 1, 3), "   ");
  EXPECT_EQ(ScreenAttr(25, 1), 0x2E);
  EXPECT_EQ(m.mem.Read16(0x450), 24 << 8 | 5);

  // Wrapping off the last cell scrolls the same way.
  seen.clear();
  r = Regs{};
  r.dx = 24 << 8 | 79;
  r.ax = 0x0200;
  m.Int(0x10, r);
  r.ax = 0x0E00 | '!';
  m.Int(0x10, r);
  // Set cursor, teletype, and the scroll that the wrap causes.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].substr(0, 4), "0601");
  EXPECT_EQ(ScreenRow(24, 80, 80), "!");
  EXPECT_EQ(m.mem.Read16(0x450), 24 << 8 | 0);
}

TEST_F(VideoBios, WriteStringInAllFourModes) {
  platform::FarPtr buf = m.AllocData(64);
  struct Case {
    const char* name;
    uint8_t mode;
    std::string bytes;
    uint16_t count;
    std::string text, attrs;
    uint16_t cursorAfter;
  };
  // Bit 0 of the mode moves the cursor, and bit 1 says that each character is followed by its
  // attribute. The count is in characters, so four bytes of pairs count as 2. From 0506, three
  // characters end at 0509 and two at 0508; in the other modes the cursor stays at 0102, where
  // Goto put it.
  const Case cases[] = {
      {"0: attribute BL, cursor stays", 0, "Hi!", 3, "Hi!", "1E1E1E", 0x0102},
      {"1: attribute BL, cursor moves", 1, "Hi!", 3, "Hi!", "1E1E1E", 0x0509},
      {"2: pairs, cursor stays", 2, std::string("H\x4Fi\x2F", 4), 2, "Hi ", "4F2F07",
       0x0102},
      {"3: pairs, cursor moves", 3, std::string("H\x4Fi\x2F", 4), 2, "Hi ", "4F2F07",
       0x0508},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Call(0x0003);
    Goto(1, 2);
    testsupport::PutBytes(buf.Linear(), c.bytes);
    Regs r;
    r.ax = uint16_t(0x1300 | c.mode);
    r.bx = 0x001E;
    r.cx = c.count;
    r.dx = 0x0506;
    r.es = buf.seg;
    r.bp = buf.off;
    m.Int(0x10, r);
    EXPECT_EQ(ScreenRow(6, 7, 9), c.text);
    EXPECT_EQ(ScreenAttrs(6, 7, 9), c.attrs);
    EXPECT_EQ(m.mem.Read16(0x450), c.cursorAfter);
  }
  // Control characters act as in teletype output.
  Call(0x0003);
  testsupport::PutBytes(buf.Linear(), "ab\r\nc");
  Regs r;
  r.ax = 0x1301;
  r.bx = 0x0007;
  // Here the count includes the CR and LF. They return to column 0 of the next row, not to the
  // starting column 3, so 'c' ends with the cursor at 0301.
  r.cx = 5;
  r.dx = 0x0203;
  r.es = buf.seg;
  r.bp = buf.off;
  m.Int(0x10, r);
  EXPECT_EQ(ScreenText(3, 4), "   ab\nc\n");
  EXPECT_EQ(m.mem.Read16(0x450), 0x0301);
}

}  // namespace
