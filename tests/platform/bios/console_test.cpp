/*
 * Checks the console's text window from two sides: the int 10h calls it makes, and the characters,
 * attributes and cursor they leave on the machine's screen. The fixture starts the console after
 * the machine is set up; tests about the calls turn on recording once window and cursor are
 * placed, which keeps that setup out of the list. Window and cursor arguments count from 1, the
 * cursor's from the window's corner, while recorded DX values are screen positions from 0 with the
 * row in the high byte. The last tests follow report lines to standard error.
 */
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "support/machine_fixture.h"
#include "support/screen.h"

using platform::FarPtr;
using platform::Regs;
using testsupport::ScreenAttrs;
using testsupport::ScreenText;
namespace console = platform::console;

namespace {

class Console : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    console::Start();
  }
  // Records every int 10h call as "AH AL BX CX DX" before passing it on.
  void RecordVideoCalls() {
    // HookVector stores the previous handler's address in bios_, and the lambda calls that address
    // directly; raising int 10h again would enter this hook once more. The line is formatted first
    // because the handler can change the registers.
    hook_ = m.HookVector(
        0x10,
        [this](Regs& r) {
          char buf[40];
          std::snprintf(buf, sizeof buf, "%02X %02X %04X %04X %04X", r.ah(), r.al(), r.bx,
                        r.cx, r.dx);
          calls.push_back(buf);
          m.Call(bios_, r);
        },
        &bios_);
  }
  std::vector<std::string> calls;

 private:
  platform::Registration hook_;
  FarPtr bios_;
};

TEST_F(Console, EachCharacterIsReadCursorWriteOneMove) {
  console::SetWindow(11, 3, 20, 6);
  console::SetTextAttr(0x1E);
  // Window column 2, row 1 is screen position 020B, so printing 'A' moves the cursor to 020C. The
  // bell takes a single teletype call, with no cursor read before it.
  console::GotoXY(2, 1);
  RecordVideoCalls();
  console::Write("A\a");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].substr(0, 5), "03 00");
  EXPECT_EQ(calls[1], "09 41 001E 0001 0000");
  EXPECT_EQ(calls[2], "02 00 0000 0000 020C");
  EXPECT_EQ(calls[3].substr(0, 5), "0E 07");
}

TEST_F(Console, ControlCharactersAreCursorMovesAndScrollsOfTheWindow) {
  console::SetWindow(11, 3, 20, 6);
  console::GotoXY(3, 4);  // the window's last row
  RecordVideoCalls();
  console::Write("\r");
  EXPECT_EQ(calls.back(), "02 00 0000 0000 050A");
  console::Write("\b");  // at the left edge: nothing moves
  EXPECT_EQ(calls.back().substr(0, 2), "03");
  // This is screen position 050E. The move itself is recorded, hence the clear after it; the line
  // feed then makes three calls: read the cursor, scroll, set the cursor.
  console::GotoXY(5, 4);
  calls.clear();
  console::SetTextAttr(0x2F);
  console::Write("\n");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1], "06 01 2F00 020A 0513");  // the window scrolls one line
  EXPECT_EQ(calls[2], "02 00 0000 0000 050E");  // and the cursor keeps its column
  console::Write("\b");
  EXPECT_EQ(calls.back(), "02 00 0000 0000 050D");
}

TEST_F(Console, TextWrapsAtTheRightEdgeAndScrollsAtTheBottom) {
  testsupport::FillScreenPattern();
  console::SetWindow(3, 2, 8, 4);
  console::SetTextAttr(0x07);
  console::ClrScr();
  // The window is six columns wide, so the text falls into abcdef, ghij, klm, nopqrs and tuv. The
  // second CR LF scrolls once and the 's' in the bottom right cell scrolls again, which leaves the
  // last three pieces.
  console::Write("abcdefghij\r\nklm\r\nnopqrstuv");
  EXPECT_EQ(ScreenText(1, 5),
            "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzab\n"
            "cdklm   klmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcd\n"
            "efnopqrsmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdef\n"
            "ghtuv   opqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefgh\n"
            "ijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij\n");
  EXPECT_EQ(console::WhereX(), 4);
  EXPECT_EQ(console::WhereY(), 3);
  // Writing the window's last cell scrolls it at once.
  console::GotoXY(6, 3);
  console::Write("Z");
  EXPECT_EQ(testsupport::ScreenRow(2, 3, 8) + "|" + testsupport::ScreenRow(3, 3, 8) + "|" +
                testsupport::ScreenRow(4, 3, 8),
            "nopqrs|tuv  Z|      ");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 3);
}

TEST_F(Console, ClearWindowClearToEndOfLineAndCells) {
  testsupport::FillScreenPattern();
  console::SetWindow(2, 2, 5, 3);
  console::SetTextAttr(0x4E);
  console::ClrScr();
  EXPECT_EQ(ScreenAttrs(2, 1, 6), "044E4E4E4E02");
  EXPECT_EQ(console::WhereX(), 1);
  EXPECT_EQ(console::WhereY(), 1);
  console::Write("wxyz");
  console::GotoXY(2, 2);
  console::Write("12");
  // From here to the window's right edge is screen columns 4 and 5. Only those two turn blank with
  // 30h; the pattern's 'h' in column 6 lies outside the window and stays.
  console::GotoXY(3, 1);
  console::SetTextAttr(0x30);
  console::ClrEol();
  EXPECT_EQ(testsupport::ScreenRow(2, 1, 6), "cwx  h");
  EXPECT_EQ(ScreenAttrs(2, 1, 6), "044E4E303002");
  console::GotoXY(2, 2);
  EXPECT_EQ(console::ReadCell(), (console::Cell{'1', 0x4E}));
  console::WriteCell({'#', 0x5F});
  EXPECT_EQ(console::ReadCell(), (console::Cell{'#', 0x5F}));
  EXPECT_EQ(console::WhereX(), 2);  // writing a cell leaves the cursor
}

TEST_F(Console, BadWindowsAndPositionsAreIgnored) {
  console::SetWindow(10, 5, 20, 10);
  // One fault each: left 0, right 81, bottom 26, left beyond right, top beyond bottom.
  const int bad[][4] = {{0, 1, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26}, {30, 1, 20, 25},
                        {1, 9, 80, 8}};
  for (auto& b : bad) console::SetWindow(b[0], b[1], b[2], b[3]);
  EXPECT_EQ(console::GetWindow().left, 10);
  EXPECT_EQ(console::GetWindow().bottom, 10);
  console::GotoXY(3, 4);
  // The window is 11 columns by 6 rows, so column 12, row 7 and column 0 each miss it by one.
  console::GotoXY(12, 1);
  console::GotoXY(1, 7);
  console::GotoXY(0, 1);
  EXPECT_EQ(console::WhereX(), 3);
  EXPECT_EQ(console::WhereY(), 4);
}

TEST_F(Console, ColourHelpers) {
  console::SetTextAttr(0x07);
  console::TextColor(14);
  console::TextBackground(1);
  EXPECT_EQ(console::TextAttr(), 0x1E);
  // Colour 4 and the blink bit replace the old foreground while background 1 stays: 80h + 10h +
  // 04h = 94h.
  console::TextColor(0x80 | 4);  // blink
  EXPECT_EQ(console::TextAttr(), 0x94);
}

}  // namespace

namespace {

TEST_F(Console, AFatalLineGoesToTheScreenAndToStandardErrorWithoutATerminal) {
  ASSERT_FALSE(console::TerminalAttached());
  testing::internal::CaptureStderr();
  console::ReportFatalLine("ERROR: Com port not specified");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Com port not specified\n");
  EXPECT_EQ(testsupport::ScreenRow(1).substr(0, 29), "ERROR: Com port not specified");
}

// The log's copy of a report line: control bytes escaped, a DOS path followed by the
// host path it names.
TEST_F(Console, ReportLinesReachTheLogEscapedAndWithTheirHostPaths) {
  // mkdtemp writes the unique name over the X's, so the template must be a writable array.
  char pattern[] = "/tmp/glint-console-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string dir = pattern;
  std::filesystem::create_directory(dir + "/Doors");
  // The temporary stream closes at the end of this statement, so the file is on disk before the
  // lookups. Its mixed-case path shows that DOS names match regardless of case, while parts that
  // do not exist keep the spelling given.
  std::ofstream(dir + "/Doors/tokma.hsc") << "x";
  platform::SetDriveRoot('D', dir);
  struct Case {
    const char* name;
    std::string text, dosPath, log;
  } cases[] = {
      {"control bytes", "ERROR: Invalid baud rate 24\x1B[2J\a00\x7F", "",
       "ERROR: Invalid baud rate 24\\x1B[2J\\x0700\\x7F\n"},
      {"code page 437 letters stay", "M\x81ller", "", "M\x81ller\n"},
      {"existing file", "Error opening ", "D:\\DOORS\\TOKMA.HSC",
       "Error opening D:\\DOORS\\TOKMA.HSC (" + dir + "/Doors/tokma.hsc)\n"},
      {"missing file", "Error creating ", "D:\\doors\\NEW.DAT",
       "Error creating D:\\doors\\NEW.DAT (" + dir + "/Doors/NEW.DAT)\n"},
      {"missing directory", "Error creating ", "D:\\DOORS\\GONE\\TOKMA.HSC",
       "Error creating D:\\DOORS\\GONE\\TOKMA.HSC (" + dir + "/Doors/GONE/TOKMA.HSC)\n"},
      {"unmapped drive", "READ Error 5 on file ", "Q:\\TOKMA.HSC",
       "READ Error 5 on file Q:\\TOKMA.HSC (no host path)\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    console::ReportLine(c.text, c.dosPath);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log) << "case=" << c.name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
