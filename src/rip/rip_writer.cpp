/*
 * Turns drawing calls into RIPscrip text and gathers it into lines for the output routine. A
 * command is built in pendingCommand by RipBeginCommand, RipMegaNum and RipAppendText, then moved
 * whole to pendingLine by RipEndCommand, which first flushes a line it would overfill. RipFlush
 * sends the line through RipSendLine and starts a new one. Both buffers and the output routine
 * live in the shared ripWriter, so a command must be ended before another begins or a flush is
 * meant to include it.
 */
#include "rip/rip_writer.h"

#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"

namespace rip {

// Until RipWriterInit runs, the line has no RipLineStart and the empty output routine sends it to
// the console.
RipWriter ripWriter;

namespace {

// The default output: WriteBlock (function 15) of the port service on interrupt 7Eh,
// which takes its characters from machine memory at CX:DX.
void WriteBlockThroughService(uint16_t count, const char* chars) {
  platform::WriteThroughScratch(std::string_view(chars, count), [](platform::FarPtr at, uint16_t n) {
    platform::Regs r;
    r.al(15);  // WriteBlock
    r.bx = n;
    r.cx = at.seg;
    r.dx = at.off;
    platform::machine().Int(0x7E, r);
  });
}

// The start character counts toward RipLineWidth, which leaves 77 characters for commands on a
// fresh line.
void StartLine() {
  ripWriter.pendingLine.Clear();
  ripWriter.pendingLine.Append(RipLineStart);
}

bool NeedsEscape(char c) { return c == '!' || c == '\\' || c == '|'; }

}  // namespace

// Drops anything still pending without sending it, and replaces the output routine, so a
// RipSetOutput of the caller's own has to come afterwards.
void RipWriterInit() {
  StartLine();
  ripWriter.pendingCommand.Clear();
  ripWriter.output = WriteBlockThroughService;
}

// A line still pending goes to the new routine; flush first if it belongs to the old one.
void RipSetOutput(RipOutputRoutine routine) { ripWriter.output = std::move(routine); }

// Level 0 writes no digit: level 0 with "c" gives "|c", level 1 with "K" gives "|1K".
void RipBeginCommand(uint8_t level, char command) {
  ripWriter.pendingCommand.Append('|');
  if (level >= 1 && level <= 9) ripWriter.pendingCommand.Append(char('0' + level));
  ripWriter.pendingCommand.Append(command);
}

// With width 2, 639 is 17 * 36 + 27 and goes out as "HR", and 5 as "05". The fields have no
// separators, so a value above 1295 in a 2-digit field would shift the arguments after it.
void RipMegaNum(int32_t value, uint8_t width) {
  // A negative value has no base-36 form; its remainders would come out as control
  // characters (down to CR) in the middle of the command.
  if (value < 0) value = 0;
  char digits[8];  // 2^31 needs 6 base-36 digits
  int n = 0;
  // The body runs at least once, so that zero yields a digit. Digits come out lowest first and are
  // appended in reverse after the padding.
  do {
    int d = value % 36;
    digits[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
    value /= 36;
  } while (value != 0);
  for (int pad = width - n; pad > 0; --pad) ripWriter.pendingCommand.Append('0');
  while (n > 0) ripWriter.pendingCommand.Append(digits[--n]);
}

void RipAppendText(std::string_view text) { ripWriter.pendingCommand.Append(text); }

void RipEndCommand() {
  // A line of 70 takes a command of 8 (78 in all), but one of 9 flushes first. A 100-character
  // command on a fresh line flushes nothing and makes a line of 101, which RipSendLine splits.
  if (ripWriter.pendingLine.count + ripWriter.pendingCommand.count > RipLineWidth)
    RipFlush();
  ripWriter.pendingLine.Append(ripWriter.pendingCommand.View());
  ripWriter.pendingCommand.Clear();
}

void RipFlush() {
  const RipTextBuffer& line = ripWriter.pendingLine;
  // A line holding just the start character is not sent, so repeated flushes put no empty lines on
  // the wire.
  if (line.count > 1 || (line.count == 1 && line.chars[0] != RipLineStart)) {
    RipSendLine();
    StartLine();
  }
}

// Leaves pendingLine as it was; RipFlush restarts it, and without that the same text would go out
// again.
void RipSendLine() {
  std::string_view line = ripWriter.pendingLine.View();
  for (size_t pos = 0; pos < line.size(); pos += RipLineWidth) {
    std::string piece(line.substr(pos, RipLineWidth));
    // The backslash tells the terminal that the command continues on the next line. A line of 101
    // goes out as 78 characters plus backslash, then 23, both with CR LF; a line of exactly 78
    // gets no backslash.
    if (pos + RipLineWidth < line.size()) piece += '\\';
    piece += "\r\n";
    if (ripWriter.output)
      ripWriter.output(uint16_t(piece.size()), piece.data());
    else
      platform::console::Write(piece);
  }
}

void RipEndScene() {
  RipNoMore();
  RipNoMore();
  RipNoMore();
  RipFlush();
}

std::string RipEscapeText(std::string_view text) {
  std::string out;
  for (char c : text) {
    // An escape cut off from its character would escape whatever follows the text,
    // such as the "|" of the next command; the cut goes before the pair instead.
    size_t need = NeedsEscape(c) ? 2 : 1;
    // With 254 characters in out, a "|" needs two more and ends the text at 254, even if plain
    // characters follow.
    if (out.size() + need > RipTextBuffer::kCapacity) break;
    if (need == 2) out += '\\';
    out += c;
  }
  return out;
}

std::string RipOutsideText(std::string_view text) {
  std::string printable;
  // Control characters go first, so they use up none of the 255 characters. The unsigned
  // comparison keeps 80h-FFh, which are negative where char is signed.
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x20) printable += c;
  return RipEscapeText(printable);
}

// --- commands ---

namespace {
// Any number of 2-digit arguments, in order.
template <typename... Values>
void Num2(Values... values) {
  (RipMegaNum(values, 2), ...);
}
}  // namespace

void RipTextWindow(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t wrap,
                   uint8_t size) {
  // For example (0, 0, 79, 42, 1, 0) becomes "|w0000271610".
  RipBeginCommand(0, 'w');
  Num2(x0, y0, x1, y1);
  RipMegaNum(wrap, 1);
  RipMegaNum(size, 1);
  RipEndCommand();
}

void RipViewport(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  RipBeginCommand(0, 'v');
  Num2(x0, y0, x1, y1);
  RipEndCommand();
}

void RipResetWindows() {
  RipBeginCommand(0, '*');
  RipEndCommand();
}

void RipColor(int16_t color) {
  RipBeginCommand(0, 'c');
  Num2(color);
  RipEndCommand();
}

void RipWriteMode(int16_t mode) {
  RipBeginCommand(0, 'W');
  Num2(mode);
  RipEndCommand();
}

// The text carries no length and runs to the next unescaped "|" or the line's end, so it has to be
// the last argument.
void RipTextXY(int16_t x, int16_t y, std::string_view text) {
  RipBeginCommand(0, '@');
  Num2(x, y);
  RipAppendText(text);
  RipEndCommand();
}

void RipFontStyle(int16_t font, int16_t direction, int16_t size, int16_t res) {
  RipBeginCommand(0, 'Y');
  Num2(font, direction, size, res);
  RipEndCommand();
}

void RipLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  RipBeginCommand(0, 'L');
  Num2(x0, y0, x1, y1);
  RipEndCommand();
}

void RipBar(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  RipBeginCommand(0, 'B');
  Num2(x0, y0, x1, y1);
  RipEndCommand();
}

void RipBezier(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
               int16_t x4, int16_t y4, int16_t cnt) {
  RipBeginCommand(0, 'Z');
  Num2(x1, y1, x2, y2, x3, y3, x4, y4);
  Num2(cnt);
  RipEndCommand();
}

// The flood stops at the border colour, so the closed outline must already be drawn in it.
void RipFill(int16_t x, int16_t y, int16_t border) {
  RipBeginCommand(0, 'F');
  Num2(x, y, border);
  RipEndCommand();
}

void RipLineStyle(int16_t style, int32_t userPat, int16_t thick) {
  RipBeginCommand(0, '=');
  Num2(style);
  // A full 16-bit pattern, 65535, goes out as "1EKF"; int16_t would end at 32767.
  RipMegaNum(userPat, 4);
  Num2(thick);
  RipEndCommand();
}

void RipFillStyle(int16_t pattern, int16_t color) {
  RipBeginCommand(0, 'S');
  Num2(pattern, color);
  RipEndCommand();
}

void RipFillPattern(int16_t c1, int16_t c2, int16_t c3, int16_t c4, int16_t c5,
                    int16_t c6, int16_t c7, int16_t c8, int16_t col) {
  RipBeginCommand(0, 's');
  Num2(c1, c2, c3, c4, c5, c6, c7, c8);
  Num2(col);
  RipEndCommand();
}

void RipNoMore() {
  RipBeginCommand(0, '#');
  RipEndCommand();
}

void RipMouse(int16_t num, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t clk,
              uint8_t clr, int32_t res, std::string_view text) {
  RipBeginCommand(1, 'M');
  Num2(num, x0, y0, x1, y1);
  RipMegaNum(clk, 1);
  RipMegaNum(clr, 1);
  RipMegaNum(res, 5);
  RipAppendText(text);
  RipEndCommand();
}

void RipKillMouseFields() {
  RipBeginCommand(1, 'K');
  RipEndCommand();
}

void RipBeginText(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t res) {
  RipBeginCommand(1, 'T');
  Num2(x1, y1, x2, y2, res);
  RipEndCommand();
}

void RipRegionText(uint8_t justify, std::string_view text) {
  RipBeginCommand(1, 't');
  RipMegaNum(justify, 1);
  RipAppendText(text);
  RipEndCommand();
}

void RipEndText() {
  RipBeginCommand(1, 'E');
  RipEndCommand();
}

void RipGetImage(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t res) {
  RipBeginCommand(1, 'C');
  Num2(x0, y0, x1, y1);
  RipMegaNum(res, 1);
  RipEndCommand();
}

void RipPutImage(int16_t x, int16_t y, int16_t mode, uint8_t res) {
  RipBeginCommand(1, 'P');
  Num2(x, y, mode);
  RipMegaNum(res, 1);
  RipEndCommand();
}

void RipLoadIcon(int16_t x, int16_t y, int16_t mode, uint8_t clipboard, int16_t res,
                 std::string_view text) {
  RipBeginCommand(1, 'I');
  Num2(x, y, mode);
  RipMegaNum(clipboard, 1);
  Num2(res);
  RipAppendText(text);
  RipEndCommand();
}

void RipButtonStyle(int16_t wid, int16_t hgt, int16_t orient, int32_t flags,
                    int16_t bevsize, int16_t dfore, int16_t dback, int16_t bright,
                    int16_t dark, int16_t surface, int16_t grpNo, int16_t flags2,
                    int16_t ulineCol, int16_t cornerCol, int32_t res) {
  RipBeginCommand(1, 'B');
  Num2(wid, hgt, orient);
  // Four digits reach 1679615, where a 2-digit field ends at 1295.
  RipMegaNum(flags, 4);
  Num2(bevsize, dfore, dback, bright, dark, surface);
  Num2(grpNo, flags2, ulineCol, cornerCol);
  RipMegaNum(res, 6);
  RipEndCommand();
}

// A hotkey is its character code: "Y" (89) goes out as "2H", the space bar (32) as "0W". A
// negative position, as from a centred run wider than its extent, goes out as 0.
void RipButton(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t hotkey,
               uint8_t flags, uint8_t res, std::string_view text) {
  RipBeginCommand(1, 'U');
  Num2(x0, y0, x1, y1, hotkey);
  RipMegaNum(flags, 1);
  RipMegaNum(res, 1);
  RipAppendText(text);
  RipEndCommand();
}

void RipQuery(uint8_t mode, std::string_view text) {
  RipBeginCommand(1, '\x1B');
  RipMegaNum(mode, 1);
  RipMegaNum(0, 3);  // reserved
  RipAppendText(text);
  RipEndCommand();
}

// The reserved res goes between the source rectangle and destLine, the top row of the copy.
void RipCopyRegion(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t res,
                   int16_t destLine) {
  RipBeginCommand(1, 'G');
  Num2(x0, y0, x1, y1, res, destLine);
  RipEndCommand();
}

// Here the mode takes two digits, against one in RipQuery.
void RipFileQuery(int16_t mode, int32_t res, std::string_view text) {
  RipBeginCommand(1, 'F');
  Num2(mode);
  RipMegaNum(res, 4);
  RipAppendText(text);
  RipEndCommand();
}

}  // namespace rip
