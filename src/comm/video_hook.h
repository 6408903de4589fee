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
// status row 24 is not mirrored).
#pragma once
#include <cstdint>

#include "platform/regs.h"

namespace comm {

inline constexpr uint8_t kNoRow = 0xFF;  // rememberedRow when no row is remembered

// The output side of the console (one global record).
struct ConsoleOutput {
  // The caller's cursor stands one column right of the local one: a one-character
  // write moves the terminal's cursor, the BIOS's not.
  uint8_t pendingAdvance = 0;
  int16_t pendingLineFeeds = 0;  // written locally, not yet sent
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

// Nesting deeper than this is not mirrored: the call goes straight to the video BIOS.
inline constexpr uint8_t kMaxVideoNesting = 3;

// At program start: the whole record to its start, the terminal's last colours too.
void StartConsoleOutput();
// At installation: everything but what the terminal was last told.
void ResetConsoleOutput();

// The interrupt 10h hook.
void VideoHook(platform::Regs& r);

// Output steps; everything goes out through SendChar of the port service.
void SendNumber(uint8_t n);  // one digit below 10, else two (above 99 as 99)
void SendScrollRegion(uint8_t top, uint8_t bottom);  // always, whatever ansiEnabled
void SendCursorLeft();                               // ESC [D, or BS without ANSI
void SendAttribute(uint8_t attribute);
void SaveCursor();       // reads page 0's cursor into savedRow, savedCol (ANSI only)
void SendSavedCursor();  // ESC [row;colH of the saved cursor, no advance pending (ANSI only)

}  // namespace comm
