// The console text layer over the video BIOS. Every change to the screen is an
// interrupt 10h call, one character at a time, so the console hooks can mirror it.
#include "platform/bios/console.h"

#include <cstdio>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/core/host_io.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"

namespace platform::console {

namespace {

// The cursor is not kept here: the BIOS holds it, and ReadCursor asks for it whenever it is
// needed. The window is 1-based, while Pos and the BIOS calls count from 0, hence the "- 1" on
// each edge below.
struct ConsoleState {
  WindowRect window;
  uint8_t attr = 0x07;
};
ConsoleState state;

struct Pos {
  int row, col;  // absolute, from 0
};

Pos ReadCursor() {
  Regs r;
  r.ah(0x03);
  r.bh(0);
  machine().Int(0x10, r);
  return {r.dh(), r.dl()};
}

void MoveCursor(int row, int col) {
  Regs r;
  r.ah(0x02);
  r.bh(0);
  r.dh(uint8_t(row));
  r.dl(uint8_t(col));
  machine().Int(0x10, r);
}

// Function 06h over absolute rows/columns from 0; lines 0 clears.
void ScrollUp(int lines, int top, int left, int bottom, int right) {
  Regs r;
  r.ah(0x06);
  r.al(uint8_t(lines));
  // BH colours the blank lines, so scrolled-in and cleared space takes the current attribute.
  r.bh(state.attr);
  r.ch(uint8_t(top));
  r.cl(uint8_t(left));
  r.dh(uint8_t(bottom));
  r.dl(uint8_t(right));
  machine().Int(0x10, r);
}

void ScrollWindow() {
  const WindowRect& w = state.window;
  ScrollUp(1, w.top - 1, w.left - 1, w.bottom - 1, w.right - 1);
}

void Output(uint8_t c) {
  const WindowRect& w = state.window;
  if (c == 7) {  // the bell goes out as teletype output
    Regs r;
    r.ax = 0x0E07;
    machine().Int(0x10, r);
    return;
  }
  Pos p = ReadCursor();
  switch (c) {
    case 8:
      // Backspace stops at the window's left edge and erases nothing.
      if (p.col > w.left - 1) MoveCursor(p.row, p.col - 1);
      return;
    case 13:
      MoveCursor(p.row, w.left - 1);
      return;
    // A line feed keeps the column, which is why WriteLn sends 13 before 10. On the bottom row the
    // text moves up and the cursor's row stays.
    case 10:
      if (p.row >= w.bottom - 1)
        ScrollWindow();
      else
        ++p.row;
      MoveCursor(p.row, p.col);
      return;
    default: {
      Regs r;
      r.ah(0x09);
      r.al(c);
      r.bh(0);
      r.bl(state.attr);
      r.cx = 1;
      machine().Int(0x10, r);
      // Function 09h leaves the cursor where it was, so it is advanced here. The wrap comes at
      // once, not with the next character: in the full window, column 79 becomes 80, then 0, and
      // on row 24 the window scrolls.
      if (++p.col > w.right - 1) {
        p.col = w.left - 1;
        if (p.row >= w.bottom - 1)
          ScrollWindow();
        else
          ++p.row;
      }
      MoveCursor(p.row, p.col);
    }
  }
}

}  // namespace

void Start() { state = ConsoleState{}; }

void SetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > video::kColumns || bottom > video::kRows ||
      left > right || top > bottom)
    return;
  // The range check above comes first because the narrowing would turn 257 into a valid-looking 1.
  state.window = {uint8_t(left), uint8_t(top), uint8_t(right), uint8_t(bottom)};
}

WindowRect GetWindow() { return state.window; }

void SetTextAttr(uint8_t attr) { state.attr = attr; }
uint8_t TextAttr() { return state.attr; }
// Blink comes from the colour too, so a colour without bit 7 turns it off: 1Fh with colour 8Eh
// gives 9Eh.
void TextColor(uint8_t colour) {
  state.attr = uint8_t((state.attr & 0x70) | (colour & 0x8F));
}
// Blink and foreground stay: 9Eh with background 4 gives CEh.
void TextBackground(uint8_t colour) {
  state.attr = uint8_t((state.attr & 0x8F) | ((colour & 7) << 4));
}

void GotoXY(int x, int y) {
  const WindowRect& w = state.window;
  int col = w.left - 1 + x - 1, row = w.top - 1 + y - 1;
  if (x < 1 || y < 1 || col > w.right - 1 || row > w.bottom - 1) return;
  MoveCursor(row, col);
}

// SetWindow leaves the cursor alone, so this can lie outside the window: with left 11 and the
// cursor in screen column 1 it is -9.
int WhereX() { return ReadCursor().col - (state.window.left - 1) + 1; }
int WhereY() { return ReadCursor().row - (state.window.top - 1) + 1; }

void GotoScreen(int col, int row) {
  if (col < 1 || row < 1 || col > video::kColumns || row > video::kRows) return;
  MoveCursor(row - 1, col - 1);
}

int ScreenX() { return ReadCursor().col + 1; }
int ScreenY() { return ReadCursor().row + 1; }

void OnWholeScreen(const std::function<void()>& draw) {
  // Copies, not references, because draw may change the state; nested calls each restore their
  // own.
  WindowRect window = state.window;
  uint8_t attr = state.attr;
  int x = ScreenX(), y = ScreenY();
  SetWindow(1, 1, video::kColumns, video::kRows);
  draw();
  SetTextAttr(attr);
  SetWindow(window.left, window.top, window.right, window.bottom);
  GotoScreen(x, y);
}

void ClrScr() {
  const WindowRect& w = state.window;
  ScrollUp(0, w.top - 1, w.left - 1, w.bottom - 1, w.right - 1);
  MoveCursor(w.top - 1, w.left - 1);
}

void ClrEol() {
  Pos p = ReadCursor();
  const WindowRect& w = state.window;
  // The row is not held to the window, only to the screen.
  if (p.col > w.right - 1 || p.row >= video::kRows) return;
  ScrollUp(0, p.row, p.col, p.row, w.right - 1);
}

void Write(std::string_view text) {
  // One check covers the whole text. CheckBreak writes its "^C" through here, and its own flag
  // makes that inner check return at once.
  keyboard::CheckBreak();
  for (char c : text) Output(uint8_t(c));
}

void WriteChar(uint8_t c) {
  keyboard::CheckBreak();
  Output(c);
}

void WriteLn(std::string_view text) {
  Write(text);
  Output(13);
  Output(10);
}

Cell ReadCell() {
  Regs r;
  r.ah(0x08);
  r.bh(0);
  machine().Int(0x10, r);
  return {r.al(), r.ah()};
}

// Unlike Output, this draws control bytes as glyphs, uses the cell's own attribute and never wraps
// or scrolls.
void WriteCell(Cell c) {
  keyboard::CheckBreak();
  Regs r;
  r.ah(0x09);
  r.al(c.ch);
  r.bh(0);
  r.bl(c.attr);
  r.cx = 1;
  machine().Int(0x10, r);
}

namespace {

// Control bytes as \xNN. The text is code page 437, whose bytes from 128 up are
// letters and lines: they stay as they are.
std::string LogText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Without the unsigned copy, bytes from 80h up could compare as negative and be escaped.
    uint8_t c = uint8_t(ch);
    if (c < 0x20 || c == 0x7F) {
      char code[5];
      std::snprintf(code, sizeof code, "\\x%02X", c);
      out += code;
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace

void ReportLine(std::string_view text, std::string_view dosPath) {
  std::string line = std::string(text) + std::string(dosPath);
  WriteLn(line);
  if (TerminalAttached()) return;
  std::string log = LogText(line);
  if (!dosPath.empty()) {
    std::string host = HostPathFor(std::string(dosPath));
    log += " (" + (host.empty() ? std::string("no host path") : LogText(host)) + ")";
  }
  // Added after the escaping, so it stays a real line end.
  log += '\n';
  WriteError(log.data(), log.size());
}

void ReportFatalLine(std::string_view line) { ReportLine(line); }

}  // namespace platform::console
