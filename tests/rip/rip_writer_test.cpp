/*
 * Checks how drawing operations become lines of output: a command is built up in pendingCommand,
 * moves to pendingLine when it ends, and leaves as a line when RipFlush runs or the next command
 * no longer fits. Most tests read the result from the fixture's capture, which records the output
 * calls one by one, so both the text and the places where it was cut can be compared. The decoder
 * then reads that text back as an independent check on the encoding. The last two tests replace
 * the capture with the writer's other two ways out, interrupt 7E and the console.
 */
#include "rip/rip_writer.h"

#include <gtest/gtest.h>

#include "platform/bios/console.h"
#include "support/golden.h"
#include "support/rip_decoder.h"

namespace {

using namespace rip;
using testsupport::DecodeRip;
using testsupport::DescribeRip;
using testsupport::RipTest;

// n bytes of machine memory.
std::string Bytes(platform::Machine& m, uint32_t at, uint32_t n) {
  // The address is linear, so a segment and offset pair has to be converted before the call.
  std::string s;
  for (uint32_t i = 0; i < n; ++i) s += char(m.mem.Read8(at + i));
  return s;
}

class RipWriterTest : public RipTest {
 protected:
  // One command of exactly length characters: "|@" and filler text.
  static void CommandOfLength(size_t length) {
    // Level 0 puts no digit after the bar, so the head is two characters and the filler is length
    // - 2. A length below 2 would wrap around, as size_t is unsigned.
    RipBeginCommand(0, '@');
    RipAppendText(std::string(length - 2, 'x'));
    RipEndCommand();
  }
};

// A fresh line already holds its start character \x01, so an empty line has a count of 1, not 0.
// Of the four flushes here one has a command to send, and the flush after it finds a fresh line
// again.
TEST_F(RipWriterTest, FlushOfAFreshLineSendsNothing) {
  RipFlush();
  RipFlush();
  RipColor(1);
  RipFlush();
  RipFlush();
  EXPECT_EQ(capture().calls, std::vector<std::string>{"\x01|c01\r\n"});
}

// The 17 are 1 for the line start, 4 for the colour, 10 for the bar (two characters and four
// numbers of two digits) and 2 for CR LF.
TEST_F(RipWriterTest, ColourAndBarMakeOneLineOfSeventeenCharacters) {
  RipColor(15);
  RipBar(0, 0, 639, 349);
  EXPECT_TRUE(capture().calls.empty()) << "nothing goes out before the flush";
  RipFlush();
  ASSERT_EQ(capture().calls.size(), 1u);
  EXPECT_EQ(capture().calls[0], "\x01|c0F|B0000HR9P\r\n");
  EXPECT_EQ(capture().calls[0].size(), 17u);
}

// No RipFlush is called here: ending the scene must send the line by itself.
TEST_F(RipWriterTest, EndSceneOnAFreshLine) {
  RipEndScene();
  EXPECT_EQ(capture().calls, std::vector<std::string>{"\x01|#|#|#\r\n"});
}

TEST_F(RipWriterTest, ACommandJoinsTheLineOnlyIfTheLineStaysWithin78) {
  struct Case {
    size_t second;
    std::vector<size_t> lineSizes;  // each call's size, CR LF included
  } cases[] = {
      {18, {80}},      // 60 + 18 = 78: one line
      {19, {62, 22}},  // the 60 go out alone, the 19 start a new line
  };
  for (const Case& c : cases) {
    capture().Clear();
    CommandOfLength(59);  // with the line start, 60 characters
    CommandOfLength(c.second);
    RipFlush();
    std::vector<size_t> sizes;
    for (const std::string& call : capture().calls) sizes.push_back(call.size());
    EXPECT_EQ(sizes, c.lineSizes) << "case=" << c.second;
  }
}

// The line start counts towards the 78, so the line is 151 characters: the first piece carries 78
// plus a backslash and CR LF, 81 in all, and the second the remaining 73 plus CR LF. The backslash
// marks the line as continued, which is how RipLines makes one line of the two again.
TEST_F(RipWriterTest, ALongCommandGoesOutInPiecesOf78) {
  CommandOfLength(150);
  RipFlush();
  ASSERT_EQ(capture().calls.size(), 2u);
  std::string line = "\x01|@" + std::string(148, 'x');
  EXPECT_EQ(capture().calls[0], line.substr(0, 78) + "\\\r\n");
  EXPECT_EQ(capture().calls[1], line.substr(78) + "\r\n");
  EXPECT_EQ(capture().calls[1].size(), 73u + 2);
  EXPECT_EQ(testsupport::RipLines(capture().out), std::vector<std::string>{line.substr(1)});
}

TEST_F(RipWriterTest, ACommandBeyond254CharactersLosesItsTail) {
  RipBeginCommand(0, '@');
  // Added one at a time, the characters reach the limit exactly: the two of the head and 253
  // letters fill the 255 places, and the other 47 letters are dropped without an error.
  for (int i = 0; i < 300; ++i) RipAppendText(std::string(1, char('a' + i % 26)));
  EXPECT_EQ(ripWriter.pendingCommand.count, 255);
  RipEndCommand();
  // The line has 255 places too, and its start character takes one, so the full command loses one
  // more character and 254 remain.
  EXPECT_EQ(ripWriter.pendingLine.count, 255);
  RipFlush();
  // The pieces are joined first because a continued line spans several calls.
  std::string joined;
  for (const std::string& call : capture().calls) joined += call;
  std::vector<std::string> lines = testsupport::RipLines(joined);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 254u);
  EXPECT_EQ(capture().calls.size(), 4u);  // 78 + 78 + 78 + 21
}

// Numbers are in base 36, padded with zeros on the left. The width is a minimum and cuts nothing
// off: 639 is 17 * 36 + 27, "HR", while 1296 is 36 * 36 and takes three digits in a field of two.
// Such a value would shift the arguments behind it, so callers must keep to the field's range.
TEST_F(RipWriterTest, MegaNums) {
  struct Case {
    int32_t value;
    uint8_t width;
    const char* text;
  } cases[] = {
      {0, 2, "00"},     {15, 2, "0F"},    {35, 2, "0Z"},         {36, 2, "10"},
      {349, 2, "9P"},   {639, 2, "HR"},   {1295, 2, "ZZ"},       {1296, 2, "100"},
      {33024, 4, "0PHC"}, {0, 6, "000000"}, {0, 1, "0"},
      {-1, 2, "00"},  // a negative value has no digits of its own
      {-35, 2, "00"},
  };
  for (const Case& c : cases) {
    RipMegaNum(c.value, c.width);
    EXPECT_EQ(ripWriter.pendingCommand.View(), c.text) << "value=" << c.value;
    // No command is begun or ended here, so the digits would pile up from case to case without
    // this.
    ripWriter.pendingCommand.Clear();
  }
}

// Each operation's command: level, character and the arguments in their order and
// widths, as they go out and as the decoder reads them back.
TEST_F(RipWriterTest, EveryCommandEncodes) {
  struct Case {
    const char* name;
    void (*send)();
    // Without the line start and CR LF, which the check adds. Literals are split after \x1B
    // because a hex escape would take the zeros that follow as more of its digits.
    const char* wire;
  } cases[] = {
      {"text window", [] { RipTextWindow(0, 0, 79, 23, 1, 2); }, "|w0000270N12"},
      {"viewport", [] { RipViewport(0, 0, 639, 349); }, "|v0000HR9P"},
      {"reset windows", [] { RipResetWindows(); }, "|*"},
      {"colour", [] { RipColor(14); }, "|c0E"},
      {"write mode", [] { RipWriteMode(1); }, "|W01"},
      {"text xy", [] { RipTextXY(263, 146, "Hi"); }, "|@7B42Hi"},
      {"font style", [] { RipFontStyle(1, 0, 1, 0); }, "|Y01000100"},
      {"line", [] { RipLine(98, 20, 98, 0); }, "|L2Q0K2Q00"},
      {"bar", [] { RipBar(0, 0, 639, 349); }, "|B0000HR9P"},
      {"bezier", [] { RipBezier(1, 2, 3, 4, 5, 6, 7, 8, 8); }, "|Z010203040506070808"},
      {"fill", [] { RipFill(10, 20, 15); }, "|F0A0K0F"},
      {"line style", [] { RipLineStyle(0, 0, 1); }, "|=00000001"},
      {"fill style", [] { RipFillStyle(1, 15); }, "|S010F"},
      {"fill pattern", [] { RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8); },
       "|s2O443O2S0K442S0708"},
      {"no more", [] { RipNoMore(); }, "|#"},
      {"mouse", [] { RipMouse(0, 10, 20, 300, 200, 0, 0, 0, "\x0B$X$:$Y$"); },
       "|1M000A0K8C5K0000000\x0B$X$:$Y$"},
      {"kill mouse fields", [] { RipKillMouseFields(); }, "|1K"},
      {"begin text", [] { RipBeginText(15, 28, 622, 310, 0); }, "|1T0F0SHA8M00"},
      {"region text", [] { RipRegionText(0, "line"); }, "|1t0line"},
      {"end text", [] { RipEndText(); }, "|1E"},
      {"get image", [] { RipGetImage(195, 115, 442, 222, 0); }, "|1C5F37CA660"},
      {"put image", [] { RipPutImage(195, 115, 0, 0); }, "|1P5F37000"},
      {"load icon", [] { RipLoadIcon(5, 6, 0, 1, 0, "MINE.ICN"); }, "|1I0506001" "00MINE.ICN"},
      {"button style",
       [] { RipButtonStyle(80, 25, 2, 1810, 3, 0, 8, 15, 8, 7, 0, 2, 1, 7, 0); },
       "|1B280P0201EA0300080F080700020107000000"},
      {"button", [] { RipButton(227, 180, 80, 25, 89, 2, 0, "<>Yes<>Y"); },
       "|1U6B50280P2H20<>Yes<>Y"},
      {"query", [] { RipQuery(0, "$SMF$"); }, "|1\x1B" "0000$SMF$"},
      {"copy region", [] { RipCopyRegion(0, 16, 640, 167, 0, 0); }, "|1G000GHS4N0000"},
      {"file query", [] { RipFileQuery(0, 0, "MINE.ICN"); }, "|1F000000MINE.ICN"},
  };
  for (const Case& c : cases) {
    capture().Clear();
    c.send();
    RipFlush();
    EXPECT_EQ(capture().out, "\x01" + std::string(c.wire) + "\r\n") << "case=" << c.name;
    EXPECT_EQ(DecodeRip(capture().out).size(), 1u) << "case=" << c.name;
  }
}

// Widths differ within a command: in the button style 1810 takes four digits, "01EA", between
// fields of two. The four zeros that end that command on the wire are not reported as arguments,
// and the text comes back with its backslash still in place.
TEST_F(RipWriterTest, DecoderReadsArgumentsBackByWidth) {
  RipButtonStyle(80, 25, 2, 1810, 3, 0, 8, 15, 8, 7, 0, 2, 1, 7, 0);
  RipQuery(0, "$SMF$");
  RipTextXY(1, 2, "a\\|b");
  RipFlush();
  EXPECT_EQ(DescribeRip(capture().out),
            "RIP_BUTTON_STYLE(80,25,2,1810,3,0,8,15,8,7,0,2,1,7,0)\n"
            "RIP_QUERY(0,0,\"$SMF$\")\n"
            "RIP_TEXT_XY(1,2,\"a\\|b\")\n");
}

// The bar is not escaped on the way out; text that needs it must go through RipEscapeText or
// RipOutsideText before the call.
TEST_F(RipWriterTest, TextArgumentsGoOutUnchanged) {
  RipTextXY(0, 0, "a|b");
  RipFlush();
  EXPECT_EQ(capture().out, "\x01|@0000a|b\r\n");
}

// The result holds at most 255 characters, and an escape goes in as a pair or not at all. After
// 253 characters the first "!" still fits as two; after 254 the bar would need places 255 and 256,
// so both are left out.
TEST_F(RipWriterTest, EscapeText) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a|b!", "a\\|b\\!"},
      {"\\", "\\\\"},
      {"plain text", "plain text"},
      {"", ""},
      // A full text pushes characters out at its end ...
      {"|" + std::string(254, 'x'), "\\|" + std::string(253, 'x')},
      {std::string(253, 'x') + "!!", std::string(253, 'x') + "\\!"},
      // ... but never leaves an escape without the character it escapes.
      {std::string(254, 'x') + "|", std::string(254, 'x')},
  };
  for (const Case& c : cases) {
    std::string got = RipEscapeText(c.in);
    EXPECT_EQ(got, c.out) << "case=" << c.in.substr(0, 20) << " (" << c.in.size() << ")";
    EXPECT_LE(got.size(), 255u);
  }
}

// Besides escaping, RipOutsideText drops control characters such as CR, LF, \x01, \x1B and zero,
// but keeps \x7F and the high characters. The third case gives its length, 9, because the zero
// byte would otherwise end the string early.
TEST_F(RipWriterTest, OutsideTextCannotInjectCommands) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a|1K|1M00", "a\\|1K\\|1M00"},
      {"John\r\nSmith", "JohnSmith"},
      {std::string("x\x01|c0F\x1B\x00!", 9), "x\\|c0F\\!"},
      {"\x7F\xB2 stays", "\x7F\xB2 stays"},
  };
  for (const Case& c : cases) EXPECT_EQ(RipOutsideText(c.in), c.out) << "case=" << c.out;

  // A hostile name in a button label stays one button, and in text one text.
  std::string name = "a|1K|1M00000000000000000|#\\";
  // The name ends in a backslash on purpose. The text command closes its line, where a bare
  // backslash would continue it, and the button is followed on the same line by the colour, whose
  // bar a bare backslash would escape.
  RipTextXY(10, 10, RipOutsideText(name));
  RipButton(0, 0, 80, 25, 0, 0, 0, "<>" + RipOutsideText(name));
  RipColor(0);
  RipFlush();
  EXPECT_EQ(testsupport::RipNames(capture().out),
            (std::vector<std::string>{"RIP_TEXT_XY", "RIP_BUTTON", "RIP_COLOR"}));
}

TEST_F(RipWriterTest, DefaultOutputIsWriteBlockThroughInterrupt7E) {
  struct Seen {
    uint8_t function;
    std::string chars;
  };
  std::vector<Seen> seen;
  // The call passes the function in AL, the character count in BX and the address in CX and DX.
  // The characters are copied during the interrupt, since the checks run after later lines have
  // been built.
  platform::Registration hook = m.HookVector(0x7E, [&](platform::Regs& r) {
    seen.push_back({r.al(), Bytes(m, platform::FarPtr{r.cx, r.dx}.Linear(), r.bx)});
  });
  rip::RipWriterInit();  // the default routine, not the capture
  CommandOfLength(150);
  RipSoundBlip();
  RipFlush();
  ASSERT_EQ(seen.size(), 3u);
  for (const Seen& s : seen) EXPECT_EQ(s.function, 15);
  EXPECT_EQ(seen[0].chars.size(), 81u);
  EXPECT_EQ(seen[1].chars, std::string(73, 'x') + "\r\n");
  EXPECT_EQ(seen[2].chars, "\x01|1\x1B" "0000$BLIP$\r\n");
}

TEST_F(RipWriterTest, WithoutAnOutputRoutineLinesGoToTheConsole) {
  platform::console::Start();
  platform::console::ClrScr();
  RipSetOutput(nullptr);
  RipColor(15);
  RipFlush();
  EXPECT_TRUE(capture().calls.empty());
  // A text cell is two bytes, the character first, so on the cleared screen offset 2 is the second
  // character sent, after \x01, and offset 8 the fifth, the last digit of "|c0F".
  EXPECT_EQ(Bytes(m, platform::kTextLinear + 2, 1), "|");
  EXPECT_EQ(Bytes(m, platform::kTextLinear + 8, 1), "F");
}

}  // namespace
