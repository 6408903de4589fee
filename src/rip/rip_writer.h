// The RIPscrip writer: every RIPscrip command the door sends goes through here. Each
// command operation encodes one command and appends it to the pending line; the line
// goes out when the next command would not fit on it, or when a caller flushes.
//
// The writer keeps no picture state and does not know whether the caller's terminal
// speaks RIPscrip: callers decide that. Nothing is sent until a line fills up, so what
// the caller must see now is followed by RipFlush or RipEndScene.
//
// Text arguments go out exactly as given. Text that comes from outside the program (a
// caller's name, anything typed, a name read from a file) must go through
// RipOutsideText before it is handed to a command, or a name such as "a|1K" would
// become commands on somebody's screen.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace rip {

// A counted text of at most 255 characters. Appending past the limit drops the
// characters that do not fit, without a word.
struct RipTextBuffer {
  static constexpr uint16_t kCapacity = 255;
  uint16_t count = 0;
  char chars[kCapacity] = {};

  void Clear() { count = 0; }
  void Append(char c) {
    if (count < kCapacity) chars[count++] = c;
  }
  void Append(std::string_view text) {
    for (char c : text) Append(c);
  }
  std::string_view View() const { return {chars, count}; }
};

// Receives each finished output line (or continuation piece) whole: a count and that
// many characters, neither length-prefixed nor terminated.
using RipOutputRoutine = std::function<void(uint16_t count, const char* chars)>;

// First character of every output line (Ctrl-A); a line never starts with "!".
inline constexpr char RipLineStart = '\x01';
// Most characters that go out on one physical line; also the fill limit of a line.
inline constexpr uint16_t RipLineWidth = 78;

struct RipWriter {
  RipTextBuffer pendingLine;     // holds just RipLineStart after init and every send
  RipTextBuffer pendingCommand;  // empty between operations
  RipOutputRoutine output;       // empty: lines go to the local console
};

extern RipWriter ripWriter;

// --- the writer itself ---

// Starting state: a fresh line, no command, and the output routine a call of
// WriteBlock (function 15) of whatever port service sits on interrupt 7Eh.
void RipWriterInit();
// Makes the routine the output routine; an empty routine sends lines to the console.
void RipSetOutput(RipOutputRoutine routine);

void RipBeginCommand(uint8_t level, char command);
// Appends value in base 36, padded with "0" to width digits; a value that needs more
// digits widens its field. A negative value goes out as 0.
void RipMegaNum(int32_t value, uint8_t width);
void RipAppendText(std::string_view text);
void RipEndCommand();
// Sends the pending line if it holds anything beyond the line start.
void RipFlush();
// Hands the pending line to the output routine in pieces of RipLineWidth characters.
void RipSendLine();
// Three RipNoMore, then RipFlush: the end of a complete screen.
void RipEndScene();

// "\" before every "!", "\" and "|"; the result is cut to 255 characters, never
// between an escape and the character it escapes.
std::string RipEscapeText(std::string_view text);
// For text from outside the program: control characters (00h-1Fh) removed, then
// escaped. Every caller that puts such text into a RIPscrip command uses this.
std::string RipOutsideText(std::string_view text);

// --- one operation per RIPscrip command ---
// 2-digit arguments are int16_t, 1-digit uint8_t, 4- to 6-digit int32_t.

void RipTextWindow(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t wrap,
                   uint8_t size);
void RipViewport(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void RipResetWindows();
void RipColor(int16_t color);
void RipWriteMode(int16_t mode);  // 0 copy, 1 exclusive-or
void RipTextXY(int16_t x, int16_t y, std::string_view text);
void RipFontStyle(int16_t font, int16_t direction, int16_t size, int16_t res);
void RipLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void RipBar(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void RipBezier(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t x3, int16_t y3,
               int16_t x4, int16_t y4, int16_t cnt);
void RipFill(int16_t x, int16_t y, int16_t border);
void RipLineStyle(int16_t style, int32_t userPat, int16_t thick);
void RipFillStyle(int16_t pattern, int16_t color);
void RipFillPattern(int16_t c1, int16_t c2, int16_t c3, int16_t c4, int16_t c5,
                    int16_t c6, int16_t c7, int16_t c8, int16_t col);
void RipNoMore();
// text: the host command the terminal sends on a click.
void RipMouse(int16_t num, int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t clk,
              uint8_t clr, int32_t res, std::string_view text);
void RipKillMouseFields();
void RipBeginText(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int16_t res);
void RipRegionText(uint8_t justify, std::string_view text);
void RipEndText();
void RipGetImage(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t res);
void RipPutImage(int16_t x, int16_t y, int16_t mode, uint8_t res);
// text: the icon file name.
void RipLoadIcon(int16_t x, int16_t y, int16_t mode, uint8_t clipboard, int16_t res,
                 std::string_view text);
void RipButtonStyle(int16_t wid, int16_t hgt, int16_t orient, int32_t flags,
                    int16_t bevsize, int16_t dfore, int16_t dback, int16_t bright,
                    int16_t dark, int16_t surface, int16_t grpNo, int16_t flags2,
                    int16_t ulineCol, int16_t cornerCol, int32_t res);
// text: icon "<>" label "<>" host command.
void RipButton(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t hotkey,
               uint8_t flags, uint8_t res, std::string_view text);
// The mode is the first digit of the 4-digit field, the other three are reserved (0).
// text: the query, for example a text variable such as "$SMF$".
void RipQuery(uint8_t mode, std::string_view text);
void RipCopyRegion(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t res,
                   int16_t destLine);
// text: the file name.
void RipFileQuery(int16_t mode, int32_t res, std::string_view text);

// --- text-variable queries: each sends one RipQuery and does not flush ---

void RipSaveMouseFields();     // "$SMF$"
void RipRestoreMouseFields();  // "$RMF$"
void RipSoundBlip();           // "$BLIP$"
void RipSoundMusic();          // "$MUSIC$"
void RipSoundAlarm();          // "$ALARM$"
void RipSoundPhaser();         // "$PHASER$"

// --- pictures and effects ---

// Splits the picture between rows top and bottom at its middle and slides the halves
// apart by step rows a pass, filling the gap in the current fill style; then fills the
// whole band once more (the same picture, for a terminal that ignores RIP_COPY_REGION).
// Ends with RipFlush.
void SplitWipe(int16_t top, int16_t bottom, int16_t step);
// A nine-line star near (x + 98, y + 9), in the current colour, line style and write
// mode; no flush.
void DrawSparkle(int16_t x, int16_t y);
// The About box logo in the 154 x 64 box at (x, y), ending with its sparkle; leaves
// colour 0 set; no flush.
void DrawLogo(int16_t x, int16_t y);

}  // namespace rip
