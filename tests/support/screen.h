// The local text screen as text, for whole-screen comparisons in tests.
// Header-only: the support library links before the machine's libraries.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/bios/cp437.h"
#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"

namespace testsupport {

// One row (1-based), columns firstCol to lastCol, code page 437 glyphs as UTF-8.
inline std::string ScreenRow(int row, int firstCol = 1, int lastCol = 80) {
  std::string s;
  for (int col = firstCol; col <= lastCol; ++col)
    s += platform::Cp437ToUtf8(platform::video::CharAt(row - 1, col - 1));
  return s;
}

// Rows firstRow to lastRow as lines, trailing blanks trimmed, each ended by '\n'.
inline std::string ScreenText(int firstRow = 1, int lastRow = 25) {
  std::string out;
  for (int row = firstRow; row <= lastRow; ++row) {
    std::string line = ScreenRow(row);
    size_t end = line.find_last_not_of(' ');
    line.erase(end == std::string::npos ? 0 : end + 1);
    out += line + "\n";
  }
  return out;
}

inline uint8_t ScreenAttr(int row, int col) {
  return platform::video::AttrAt(row - 1, col - 1);
}

// The attributes of part of a row, two hex digits per cell, e.g. "07071F".
inline std::string ScreenAttrs(int row, int firstCol, int lastCol) {
  std::string s;
  char buf[4];
  for (int col = firstCol; col <= lastCol; ++col) {
    std::snprintf(buf, sizeof buf, "%02X", ScreenAttr(row, col));
    s += buf;
  }
  return s;
}

// Writes bytes into machine memory.
inline void PutBytes(uint32_t linear, const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    platform::machine().mem.Write8(linear + uint32_t(i), uint8_t(bytes[i]));
}

// Fills the screen so that neighbouring cells differ ('a' to 'z' in attributes 1 to
// 7), so a test sees exactly which cells an operation wrote.
inline void FillScreenPattern() {
  platform::Memory& mem = platform::machine().mem;
  for (int i = 0; i < 80 * 25; ++i) {
    mem.Write8(platform::kTextLinear + i * 2, uint8_t('a' + i % 26));
    mem.Write8(platform::kTextLinear + i * 2 + 1, uint8_t(1 + i % 7));
  }
}

}  // namespace testsupport
