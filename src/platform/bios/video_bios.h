// The video BIOS's state as a PC keeps it, for the renderer of the local screen and
// for tests: the text page at B800:0000 and the BIOS data area's video fields.
#pragma once
#include <cstdint>

#include "platform/core/memory.h"

namespace platform::video {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 25;
inline constexpr uint32_t kPageBytes = kColumns * kRows * 2;  // 4000

// BIOS data area fields (linear addresses).
inline constexpr uint32_t kBdaMode = 0x449;         // byte: current video mode
inline constexpr uint32_t kBdaColumns = 0x44A;      // word: columns on screen
inline constexpr uint32_t kBdaPageSize = 0x44C;     // word: bytes per page
inline constexpr uint32_t kBdaPageStart = 0x44E;    // word: offset of the active page
inline constexpr uint32_t kBdaCursorPos = 0x450;    // 8 words: column low, row high
inline constexpr uint32_t kBdaCursorShape = 0x460;  // word: end line low, start line high
inline constexpr uint32_t kBdaActivePage = 0x462;   // byte
inline constexpr uint32_t kBdaCrtcPort = 0x463;     // word: 3D4h colour, 3B4h mono
inline constexpr uint32_t kBdaLastRow = 0x484;      // byte: rows - 1

// A start line with bit 5 set hides the cursor.
inline constexpr uint16_t kCursorHidden = 0x2000;
inline constexpr uint16_t kCursorColour = 0x0607;  // lines 6-7 of an 8-line cell
inline constexpr uint16_t kCursorMono = 0x0C0D;    // lines 12-13 of a 14-line cell

struct CursorPos {
  uint8_t row = 0, col = 0;  // from 0
};

// Page 0's cursor and the cursor shape, read from the BIOS data area.
CursorPos Cursor();
uint16_t CursorShape();  // start line in the high byte, end line in the low byte
bool CursorVisible();
uint8_t Mode();

// Bells rung by teletype output (function 0Eh, character 7) since the machine started;
// the renderer sounds the terminal's bell for each new one.
uint32_t BellCount();

// The character and attribute at a cell of the screen (row, col from 0).
uint8_t CharAt(int row, int col);
uint8_t AttrAt(int row, int col);

}  // namespace platform::video
