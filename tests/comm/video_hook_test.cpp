// What the video hook sends the caller for each video BIOS call, as whole byte streams.
#include "comm/video_hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "comm/console_fixture.h"
#include "platform/bios/video_bios.h"
#include "platform/core/machine_buffer.h"

namespace {

using platform::Regs;
using testsupport::Visible;

// Tests act on the local screen through interrupt 10h and compare what the hook sent down the
// line; caller.Take returns those bytes and empties the record. Installing the hooks sends bytes
// of its own, a scroll region, so SetUp takes them off before a test starts.
class VideoHookTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    comm::InstallConsoleHooks();
    caller.Take();
  }
  // As if attr had been sent last: the state a caller's terminal is in after it.
  void AttributeSent(uint8_t attr) {
    // Only the difference from the last attribute is sent, so what a test sees next depends on
    // this one. With 07h here, a character written in 07h goes out with no escape sequence before
    // it.
    comm::SendAttribute(attr);
    caller.Take();
  }
  // Both cursors on a cell, as after a move the caller saw.
  void CursorAt(int row, int col) {
    // The local cursor and the hook's idea of the caller's cursor have to agree. If they differed,
    // the next write would send a full position first. Rows and columns count from 0 here but from
    // 1 in the sequences, so (5, 10) appears as ESC [6;11H.
    Unseen([&] { MoveTo(row, col); });
    comm::consoleOutput.callerRow = uint8_t(row);
    comm::consoleOutput.callerCol = uint8_t(col);
  }
  // Local output that does not reach the caller (the hooks swapped out around it).
  void Unseen(const std::function<void()>& output) {
    // The same call takes the hooks out and puts them back, so the two must stay paired. An Unseen
    // inside another would swap the hooks in again and let its output reach the caller.
    comm::SwapConsoleHooks();
    output();
    comm::SwapConsoleHooks();
  }
};

TEST_F(VideoHookTest, OutputOfEachFunction) {
  struct Case {
    const char* name;
    std::function<void()> before;  // not recorded
    std::function<void()> call;
    std::string sent;
  };
  const Case cases[] = {
      {"two characters, each followed by a move one column right",
       [&] { AttributeSent(0x07); CursorAt(5, 10); },
       [&] { Put('A', 0x07); MoveTo(5, 11); Put('B', 0x07); MoveTo(5, 12); },
       "AB"},
      {"the first attribute is always sent", [&] { CursorAt(5, 10); },
       [&] { Put('A', 0x07); }, "\x1b[0mA"},
      {"yellow on blue from the start", [&] { CursorAt(5, 10); }, [&] { Put('A', 0x1E); },
       "\x1b[1;33;44mA"},
      {"a move back over the character just written", [&] { AttributeSent(0x07); CursorAt(5, 10); },
       [&] { Put('A', 0x07); MoveTo(5, 10); }, "A\x1b[D"},
      {"a second write on the same cell steps back first",
       [&] { AttributeSent(0x07); CursorAt(5, 10); },
       [&] { Put('A', 0x07); Put('B', 0x07); }, "A\x1b[DB"},
      {"the last cell of the bottom row is not written", [&] { AttributeSent(0x07); CursorAt(24, 79); },
       [&] { Put('Z', 0x07); }, ""},
      {"nor that of the row above it, but its attribute is", [&] { AttributeSent(0x07); CursorAt(23, 79); },
       [&] { Put('Z', 0x1F); }, "\x1b[1;44m"},
      {"the last column higher up puts the cursor back",
       [&] { AttributeSent(0x07); CursorAt(3, 79); },
       [&] { Put('Z', 0x07); }, "Z\x1b[4;80H"},
      {"a count above 1 puts the cursor back", [&] { AttributeSent(0x07); CursorAt(2, 4); },
       [&] { Put('-', 0x07, 3); }, "---\x1b[3;5H"},
      {"a count running into the bottom row's last cell stops before it",
       [&] { AttributeSent(0x07); CursorAt(24, 76); },
       [&] { Put('=', 0x07, 200); }, "===\x1b[25;77H"},
      {"characters a terminal would act on go out as dots; a bell moves no cursor",
       [&] { AttributeSent(0x07); CursorAt(1, 0); },
       [&] {
         for (uint8_t c : {0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x1B, 0x1D, 0x04, 0x07, 0xFA}) {
           Put(c, 0x07);
           MoveTo(1, platform::video::Cursor().col + 1);
         }
       },
       std::string(".......\x04\x07\x1b[C\xFA")},
      {"function 0Ah writes in attribute 7", [&] { AttributeSent(0x1E); CursorAt(1, 1); },
       [&] { Video(0x0A41, 0x4F, 1); }, "\x1b[0mA"},
      {"teletype: a bell and a carriage return go out as they are",
       [&] { AttributeSent(0x07); CursorAt(3, 5); },
       [&] { Video(0x0E07); Video(0x0E0D); }, "\x07\r"},
      {"teletype: a line feed goes out at the end of the call, as one at column 0",
       [&] { AttributeSent(0x07); CursorAt(3, 0); }, [&] { Video(0x0E0A); }, "\n"},
      {"teletype: elsewhere as a step down in the column",
       [&] { AttributeSent(0x07); CursorAt(3, 5); }, [&] { Video(0x0E0A); }, "\x1b[B"},
      {"teletype: a line feed on the bottom row is sent once, by the scroll from row 23",
       [&] { AttributeSent(0x07); CursorAt(24, 0); }, [&] { Video(0x0E0A); }, "\x1b[A\n"},
      {"teletype: a line feed on row 23 moves down without scrolling the caller",
       [&] { AttributeSent(0x07); CursorAt(23, 5); }, [&] { Video(0x0E0A); }, "\x1b[25;6H"},
      {"move: the next row's start is CR LF", [&] { CursorAt(6, 20); }, [&] { MoveTo(7, 0); },
       "\r\n"},
      {"move: the row's start is CR", [&] { CursorAt(7, 20); }, [&] { MoveTo(7, 0); }, "\r"},
      {"move: straight down is ESC [B", [&] { CursorAt(7, 20); }, [&] { MoveTo(8, 20); },
       "\x1b[B"},
      {"move: straight down from column 0 is LF", [&] { CursorAt(7, 0); },
       [&] { MoveTo(8, 0); }, "\n"},
      {"move: straight up is ESC [A", [&] { CursorAt(4, 20); }, [&] { MoveTo(3, 20); },
       "\x1b[A"},
      {"move: one left is ESC [D", [&] { CursorAt(4, 20); }, [&] { MoveTo(4, 19); }, "\x1b[D"},
      {"move: one right is ESC [C", [&] { CursorAt(4, 20); }, [&] { MoveTo(4, 21); }, "\x1b[C"},
      {"move: anything else is a full position", [&] { CursorAt(2, 5); },
       [&] { MoveTo(10, 30); }, "\x1b[11;31H"},
      {"move: to where the cursor is sends nothing", [&] { CursorAt(2, 5); },
       [&] { MoveTo(2, 5); }, ""},
      {"move: column 0 of the bottom row twice is a line feed", [&] { CursorAt(20, 5); },
       [&] { MoveTo(24, 0); MoveTo(24, 0); }, "\x1b[25;1H\n"},
      {"move: from another column, a CR first", [&] { CursorAt(20, 5); },
       [&] { MoveTo(24, 0); Put('x', 0x07); MoveTo(24, 0); }, "\x1b[25;1H\x1b[0mx\r\n"},
      {"move: not once a line has scrolled", [&] { CursorAt(24, 0); Video(0x0E0A); caller.Take(); CursorAt(20, 5); },
       [&] { MoveTo(24, 0); MoveTo(24, 0); }, "\x1b[25;1H"},
      {"clear the screen after yellow on blue", [&] { AttributeSent(0x1E); CursorAt(0, 0); },
       [&] { Video(0x0600, 0x0700, 0x0000, 0x184F); }, "\x1b[0m\x1b[2J\x1b[1;33;44m"},
      {"clear the screen before any attribute was sent: plain, and it stays",
       [&] { CursorAt(0, 0); },
       [&] { Video(0x0600, 0x0F00, 0x0000, 0x184F); Put('x', 0x07); }, "\x1b[0m\x1b[2J\x1b[1;1Hx"},
      {"after a clear of the screen the next move is a full position",
       [&] { AttributeSent(0x0F); CursorAt(7, 3); },
       [&] { Video(0x0600, 0x0F00, 0x0000, 0x174F); MoveTo(7, 2); }, "\x1b[2J\x1b[8;3H"},
      {"clear part of two rows", [&] { AttributeSent(0x07); CursorAt(9, 9); },
       [&] { Video(0x0600, 0x0700, 0x030A, 0x040E); },
       "\x1b[4;11H     \x1b[5;11H     \x1b[10;10H"},
      {"clear to the end of a row", [&] { AttributeSent(0x07); CursorAt(24, 1); },
       [&] { Video(0x0600, 0x0700, 0x1801, 0x184F); }, "\x1b[25;2H\x1b[K\x1b[25;2H"},
      {"scroll a region up", [&] { AttributeSent(0x07); CursorAt(12, 3); },
       [&] { Video(0x0601, 0x0700, 0x0500, 0x0A4F); },
       "\x1b[6;11r\x1b[11;1H\n\x1b[1;24r\x1b[13;4H"},
      {"scroll the whole screen up from its bottom row", [&] { AttributeSent(0x07); CursorAt(23, 0); },
       [&] { Video(0x0602, 0x0700, 0x0000, 0x174F); }, "\n\n"},
      {"from elsewhere on that row, from its column 0",
       [&] { AttributeSent(0x07); CursorAt(23, 9); },
       [&] { Video(0x0601, 0x0700, 0x0000, 0x174F); }, "\r\n"},
      {"scroll a region reaching the bottom row, the cursor there", [&] { AttributeSent(0x07); CursorAt(23, 7); },
       [&] { Video(0x0601, 0x0700, 0x0400, 0x174F); },
       "\x1b[5;24r\x1b[24;1H\n\x1b[1;24r\x1b[24;8H"},
      {"scroll the whole screen up from the status row: from row 23", [&] { AttributeSent(0x07); CursorAt(24, 6); },
       [&] { Video(0x0601, 0x0700, 0x0000, 0x174F); }, "\x1b[24;1H\n"},
      {"scroll a region down", [&] { AttributeSent(0x07); CursorAt(12, 3); },
       [&] { Video(0x0702, 0x0700, 0x0500, 0x0A4F); },
       "\x1b[6;11r\x1b[6;1H\x1b[L\x1b[L\x1b[1;24r\x1b[13;4H"},
      {"a scroll up whose top is below its bottom scrolls nothing", [&] { CursorAt(12, 3); },
       [&] { Video(0x0601, 0x0700, 0x0A00, 0x054F); }, ""},
      {"nor one whose left is right of its right", [&] { CursorAt(12, 3); },
       [&] { Video(0x0601, 0x0700, 0x0050, 0x0A20); }, ""},
      {"a scroll down below the screen scrolls nothing", [&] { CursorAt(12, 3); },
       [&] { Video(0x0701, 0x0700, 0x1E00, 0x284F); }, ""},
      {"a write after the local cursor moved unseen goes where it stands",
       [&] { AttributeSent(0x07); CursorAt(5, 10); },
       [&] { Unseen([&] { MoveTo(7, 3); }); Put('x', 0x07); }, "\x1b[8;4Hx"},
      {"a move after the local cursor moved unseen starts from the caller's cursor",
       [&] { CursorAt(12, 48); },
       [&] { Unseen([&] { MoveTo(12, 27); }); MoveTo(11, 27); }, "\x1b[12;28H"},
      {"the move back to a cell written, after an unseen step right, is one left",
       [&] { AttributeSent(0x07); CursorAt(5, 10); },
       [&] { Put('x', 0x07); Unseen([&] { MoveTo(5, 11); }); MoveTo(5, 10); }, "x\x1b[D"},
      {"a move from row 23 to the status row is a position, not a line feed",
       [&] { CursorAt(23, 4); }, [&] { MoveTo(24, 0); MoveTo(23, 0); MoveTo(24, 0); },
       "\x1b[25;1H\x1b[A\x1b[25;1H"},
      {"the video mode query sends nothing", [] {}, [&] { Video(0x0F00); }, ""},
  };
  for (const Case& c : cases) {
    comm::InstallConsoleHooks();
    c.before();
    caller.Take();
    c.call();
    EXPECT_EQ(Visible(caller.Take()), Visible(c.sent)) << "case=" << c.name;
    EXPECT_EQ(comm::consoleOutput.pendingLineFeeds, 0) << "case=" << c.name;
    EXPECT_EQ(comm::consoleOutput.videoNesting, 0) << "case=" << c.name;
    comm::RemoveConsoleHooks();
  }
}

TEST_F(VideoHookTest, AttributesSendOnlyWhatChanged) {
  struct Step {
    uint8_t attr;
    std::string sent;
  };
  // Each step starts from the attribute before it, so the order matters. 80h is blink, 70h the
  // background, 08h bold and 07h the colour. The BIOS and ANSI number colours differently: 1Eh is
  // bold with colour 6 (33) on background 1, which is blue and goes out as 44; CEh has background
  // 4, red, sent as 41.
  const Step steps[] = {
      {0x1E, "\x1b[1;33;44m"},  // bold, yellow on blue
      {0x1E, ""},               // the same again: nothing
      {0x1A, "\x1b[32m"},       // only the foreground changed
      {0x9A, "\x1b[1;5m"},      // blink on: bold is said again with it
      {0x1A, "\x1b[0;1;32;44m"},  // blink off: everything goes back, then comes again
      {0x07, "\x1b[0m"},        // from bold to plain
      {0x70, "\x1b[30;47m"},
      {0xCE, "\x1b[1;5;33;41m"},  // a covered square under the keyboard cursor
  };
  for (const Step& s : steps) {
    comm::SendAttribute(s.attr);
    EXPECT_EQ(Visible(caller.Take()), Visible(s.sent)) << "attribute " << int(s.attr);
    // The block holds the attribute asked for even when nothing had to be sent, as in the second
    // step.
    EXPECT_EQ(comm::BlockByte(comm::kBlockLastAttribute), s.attr);
  }
}

TEST_F(VideoHookTest, PlainWhiteAfterBoldWhiteIsAReset) {
  // 0Fh and 07h differ only in the bold bit. Bold is taken off by a full reset, and as a reset
  // already leaves white on black, no colour has to follow it.
  AttributeSent(0x0F);
  comm::SendAttribute(0x07);
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[0m"));
}

TEST_F(VideoHookTest, MonochromeAttributesUnderlineAndReverse) {
  // With colour off, attributes are read as a monochrome adapter shows them: 01h is underline and
  // 70h is reverse. With colour on, the same 70h is sent as the colours 30 and 47.
  comm::SetBlockByte(comm::kBlockColourEnabled, 0);
  comm::SendAttribute(0x01);
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[4m"));
  comm::SendAttribute(0x70);
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[7m"));
}

TEST_F(VideoHookTest, WithoutAnsiOnlyCharactersAndControlCodesGo) {
  comm::SetBlockByte(comm::kBlockAnsiEnabled, 0);
  CursorAt(5, 10);
  // The attribute 1Eh adds no bytes, since there is no way to say it without ANSI. The write
  // leaves the caller's cursor on column 11, which makes the move to column 10 a single step left.
  Put('A', 0x1E);
  MoveTo(5, 10);           // one left: a backspace
  MoveTo(9, 9);            // nothing says where
  Video(0x0600, 0x0700, 0x0000, 0x184F);  // a form feed clears
  EXPECT_EQ(Visible(caller.Take()), Visible("A\x08\x0C"));
}

TEST_F(VideoHookTest, TheModeIsReportedAsColourTextWhateverItIs) {
  Video(0x0007);  // mono text mode
  caller.Take();
  // The BIOS is in mode 7 at this point, so the 3 comes from the hook, chosen by the colour
  // setting.
  EXPECT_EQ(Video(0x0F00).al(), 3);
  comm::SetBlockByte(comm::kBlockColourEnabled, 0);
  EXPECT_EQ(Video(0x0F00).al(), 7);
  comm::SetBlockByte(comm::kBlockModeReport, 0);
  EXPECT_EQ(Video(0x0F00).al(), 7) << "the BIOS's own answer";
  // The 7 just read would also be the hook's answer with colour off. Changing the real mode and
  // reading 3, with colour still off, shows that the BIOS is now the one answering.
  Video(0x0003);
  EXPECT_EQ(Video(0x0F00).al(), 3);
}

TEST_F(VideoHookTest, WriteStringSendsTheTextAndItsAttributes) {
  AttributeSent(0x07);
  CursorAt(2, 0);
  std::string text = "ab\ncd";
  platform::FarPtr at = m.AllocData(64);
  platform::CopyToMachine(at, text);
  Regs r;
  r.ax = 0x1301;  // attribute in BL, cursor moved
  r.bx = 0x001E;
  r.cx = uint16_t(text.size());
  r.dx = 0x0200;
  r.es = at.seg;
  r.bp = at.off;
  m.Int(0x10, r);
  // The line feed goes out in its place, so "cd" lands on the next row as locally.
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[1;33;44mab\x1b[Bcd"));

  CursorAt(4, 0);
  std::string pairs = std::string("x\x1Ey\x70", 4);
  platform::CopyToMachine(at, pairs);
  r.ax = 0x1302;  // pairs, cursor left where it was
  r.cx = 2;
  r.dx = 0x0400;
  m.Int(0x10, r);
  EXPECT_EQ(Visible(caller.Take()), Visible("x\x1b[0;30;47my\x1b[5;1H"));

  // The string is written from DH:DL, wherever the cursor stands.
  CursorAt(6, 0);
  platform::CopyToMachine(at, "hi");
  r.ax = 0x1300;
  r.bx = 0x0070;
  r.cx = 2;
  r.dx = 0x0A05;
  m.Int(0x10, r);
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[11;6Hhi\x1b[7;1H"));
  EXPECT_EQ(platform::video::CharAt(10, 5), 'h');
}

TEST_F(VideoHookTest, InstallationGivesTheCallerRows1To24ToScrollAndRemovalTheWholeScreen) {
  // SetUp has already installed the hooks. They come out first so that the bytes of an
  // installation can be seen by themselves.
  comm::RemoveConsoleHooks();
  caller.Take();
  CursorAt(23, 0);
  comm::InstallConsoleHooks();
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[1;24r"));
  // A line feed on row 23 then scrolls rows 1 to 24 of a 25-row terminal, as the BIOS
  // scrolls rows 0 to 23; from where the region left the cursor it goes there first.
  Video(0x0601, 0x0700, 0x0000, 0x174F);
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[24;1H\n"));
  // The second scroll needs no position: the first one left the caller's cursor on the bottom row
  // of the region, where a line feed alone scrolls.
  Video(0x0601, 0x0700, 0x0000, 0x174F);
  EXPECT_EQ(Visible(caller.Take()), Visible("\n"));
  MoveTo(24, 1);
  caller.Take();
  comm::RemoveConsoleHooks();
  // Resetting the scroll region moves a terminal's cursor, so the position is sent after it,
  // putting the caller back on row 24, column 1.
  EXPECT_EQ(Visible(caller.Take()), Visible("\x1b[r\x1b[25;2H"));
}

TEST_F(VideoHookTest, TheModeIsAnsweredAtAnyDepth) {
  // With the BIOS in mode 7, an answer of 3 at the deepest level can only be the hook's. Left in a
  // colour mode, both would say 3 and the test would prove nothing.
  Video(0x0007);  // mono text mode, which the caller is not told
  caller.Take();
  // A video BIOS that calls interrupt 10h from inside itself, three levels deep, then
  // asks for the mode.
  platform::FarPtr bios;
  int depth = 0;
  uint8_t mode = 0;
  // Stands in front of the video BIOS handler on the spare vector; the handler it displaces is
  // stored in bios and called at the end, so the screen is still written.
  platform::Registration nested = m.HookVector(comm::kVideoSpare, [&](Regs& r) {
    if (r.ah() == 0x0E && depth < 3) {
      // A copy for this level, because depth has reached 3 by the time the outer levels resume.
      // Testing depth below would let them overwrite the mode with the AL of a teletype call.
      int level = ++depth;
      Regs q;
      // Levels 1 and 2 make another teletype call and go deeper; level 3 asks for the mode. With
      // the call that starts it all, that request is the fourth interrupt 10h inside one another,
      // and its 0Fh stops the recursion.
      q.ah(level < 3 ? 0x0E : 0x0F);
      m.Int(0x10, q);
      if (level == 3) mode = q.al();
    }
    m.Call(bios, r);
  }, &bios);
  Video(0x0E41);
  EXPECT_EQ(depth, 3);
  EXPECT_EQ(comm::consoleOutput.videoNesting, 0);
  EXPECT_EQ(mode, 3) << "a fourth level is not mirrored but still answered";
  // The handler refers to this test's local variables, so it must not stay on the vector after
  // they are gone.
  nested.Undo();
}

TEST_F(VideoHookTest, TheLocalScreenIsWrittenAsWithoutTheHook) {
  CursorAt(3, 4);
  Put('Q', 0x1E);
  // Scrolls rows 0 to 24 up by one, so the Q written on row 3 must be found on row 2 with its
  // attribute still beside it. Here the machine's own screen is checked, not the bytes sent.
  Video(0x0601, 0x0700, 0x0000, 0x184F);
  EXPECT_EQ(platform::video::CharAt(2, 4), 'Q');
  EXPECT_EQ(platform::video::AttrAt(2, 4), 0x1E);
}

}  // namespace
