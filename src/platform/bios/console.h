// The local console's text layer: a current text window, a text attribute, cursor
// moves, clearing and text output, all through the video BIOS (interrupt 10h, page 0),
// one character at a time, so that whatever hooks interrupt 10h sees every change.
// The door never writes video memory directly.
//
// Coordinates: SetWindow takes absolute screen cells (columns 1 to 80, rows 1 to 25);
// GotoXY, WhereX and WhereY are 1-based and relative to the current window.
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

namespace platform::console {

struct WindowRect {
  uint8_t left = 1, top = 1, right = 80, bottom = 25;  // absolute, 1-based, inclusive
};

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// True when a real terminal shows the local screen; false when the console is headless
// (then the lines that end the program also go to standard error, for the BBS's log).
bool TerminalAttached();

// Writes a report line (the text, then the DOS path when there is one) on the local
// screen, and, when no terminal shows that screen, to standard error as well: a door
// started by a BBS often runs with nobody watching, and the BBS's log then still gets
// every line of the reason. The log's copy has its control bytes escaped (\xNN), so a
// byte from a file cannot play tricks on whoever reads the log, and a DOS path there is
// followed by the host path it names, in parentheses.
void ReportLine(std::string_view text, std::string_view dosPath = {});
// A line that ends the program (the usage text, "ERROR: " lines, "FOSSIL Not Loaded"):
// a report line.
void ReportFatalLine(std::string_view line);

// Whole screen as the window, attribute 07h (light grey on black). Tests call it too.
void Start();

// Ignored when not on screen; the cursor is not moved.
void SetWindow(int left, int top, int right, int bottom);
WindowRect GetWindow();

void SetTextAttr(uint8_t attr);
uint8_t TextAttr();
void TextColor(uint8_t colour);       // low four bits of the attribute (and blink bit 7)
void TextBackground(uint8_t colour);  // bits 4-6 of the attribute

void GotoXY(int x, int y);  // ignored when outside the window
int WhereX();
int WhereY();
// The cursor at an absolute screen cell (columns 1 to 80, rows 1 to 25), whatever the
// window; ignored off the screen.
void GotoScreen(int col, int row);
int ScreenX();
int ScreenY();
// Runs draw with the whole screen as the window (text placed anywhere, the status row
// too), then puts the window, the attribute and the cursor back as they were.
void OnWholeScreen(const std::function<void()>& draw);

void ClrScr();  // clear the window in the current attribute, cursor to 1,1
void ClrEol();  // clear from the cursor to the window's right edge

// Text output: wraps at the window's right edge and scrolls the window at its bottom.
// CR, LF, backspace and bell are control characters; every other byte is shown.
void Write(std::string_view text);
void WriteChar(uint8_t c);
void WriteLn(std::string_view text = {});

// The cell under the cursor (int 10h 08h); writing one does not move the cursor (09h).
Cell ReadCell();
void WriteCell(Cell c);

}  // namespace platform::console
