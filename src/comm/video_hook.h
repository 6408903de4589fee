// The caller's copy of the local text screen: the video hook on interrupt 10h sends,
// for every video BIOS call that writes characters, moves the cursor, scrolls or
// clears, the ANSI sequences (or plain characters) that make the same change on the
// caller's terminal, then lets the video BIOS (moved to interrupt 7Ah) do the local
// work. Text the door writes through the video BIOS therefore reaches both screens.
//
// Only changes go out: an attribute equal to the last one costs nothing, and a cursor
// move is a CR, LF, BS or one-step sequence before it is a full position. Rows and
// columns are the BIOS's, from 0; positions sent to the caller count from 1. The
// caller's screen is taken to be 80 x 25, of which rows 0 to 23 scroll (the door's
// status row 24 is not mirrored); installation gives the terminal that scroll region.
//
// The hook keeps the caller's cursor itself: every sequence it sends that moves the
// terminal's cursor (a character, a position, CR, LF, a clear, a scroll region) says
// where the cursor went, and every move is worked out from there. The local cursor may
// move unseen meanwhile (SwapConsoleHooks), and the caller's stands one cell right of
// it after a one-character write, which the BIOS does not advance.
//
// A line feed goes out only where the caller's cursor stands at column 0: on the way to
// the caller a line feed may become CR LF (a BBS's terminal layer, a pseudo-terminal
// with output processing, some telnet bridges), and the screen must be the same then.
#pragma once
#include <cstdint>

#include "platform/core/regs.h"

namespace comm {

inline constexpr uint8_t kNoRow = 0xFF;  // rememberedRow when no row is remembered

// The output side of the console (one global record).
struct ConsoleOutput {
  // Where the caller's cursor stands; callerRow kNoRow when nothing says (after a clear
  // of the whole screen, a scroll region, a write into the last column, a control
  // character the terminal acts on): the next move is then a full position.
  uint8_t callerRow = kNoRow, callerCol = 0;
  int16_t pendingLineFeeds = 0;  // written locally, not yet sent (below 0: sent ahead)
  uint8_t rememberedRow = kNoRow;  // 24 after a move to column 0 of row 24 while armed
  uint8_t bottomRowArmed = 1;      // cleared by the first line feed or scroll
  uint8_t savedRow = 0, savedCol = 0;  // the cursor SaveCursor read
  uint8_t videoNesting = 0;            // active VideoHook calls
  // What the caller's terminal was last told (kept from the program's start on).
  uint8_t lastBold = 0, lastBlink = 0;
  uint8_t lastForeground = 7;  // colour 0 to 7 (mono: the attribute's low three bits)
  uint8_t lastBackground = 0;  // colour 0 to 7 (mono: the attribute and 76h)
};
extern ConsoleOutput consoleOutput;

// SGR numbers by PC colour 0 to 7.
inline constexpr uint8_t AnsiForeground[8] = {30, 34, 32, 36, 31, 35, 33, 37};
inline constexpr uint8_t AnsiBackground[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Nesting deeper than this is not mirrored: the call goes straight to the video BIOS
// (the video mode is still answered as below).
inline constexpr uint8_t kMaxVideoNesting = 3;

// At program start: the whole record to its start, the terminal's last colours too.
void StartConsoleOutput();
// At installation: everything but what the terminal was last told; the caller's
// terminal gets the scroll region of rows 0 to 23.
void ResetConsoleOutput();
// At removal: the caller's terminal gets its whole screen back as the scroll region,
// its cursor where the local one stands.
void ReleaseCallerScreen();

// The interrupt 10h hook.
void VideoHook(platform::Regs& r);

// Output steps; everything goes out through SendChar of the port service.
void SendNumber(uint8_t n);  // one digit below 10, else two (above 99 as 99)
void SendScrollRegion(uint8_t top, uint8_t bottom);  // always, whatever ansiEnabled
void SendCursorLeft();                               // ESC [D, or BS without ANSI
void SendAttribute(uint8_t attribute);
void SaveCursor();       // reads page 0's cursor into savedRow, savedCol (ANSI only)
void SendSavedCursor();  // ESC [row;colH of the saved cursor (ANSI only)
// The caller's cursor to a cell (clamped to the screen) by the shortest way: nothing
// when it stands there, else straight down (LF at column 0, else ESC [B), CR LF, CR,
// ESC [A, ESC [D (or BS), ESC [C where one of them does, else a full position (nothing
// without ANSI).
void MoveCallerCursor(uint8_t row, uint8_t col);

}  // namespace comm
