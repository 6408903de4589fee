// The caller's terminal in tests (caller::AnsiScreen, libvterm) held against the door's
// local screen (B800) and cursor.
#pragma once
#include <cstdio>
#include <string>

#include "caller/ansi_screen.h"
#include "platform/cp437.h"
#include "platform/video_bios.h"

namespace testsupport {

using AnsiScreen = caller::AnsiScreen;

// Where the caller's screen differs from the local one in its first `rows` rows, as the
// caller sees it: the glyph, the background, and on a cell that is not blank the
// foreground and blinking. Empty when they agree.
inline std::string DifferencesFromLocalScreen(const AnsiScreen& screen, int rows = 24,
                                              int limit = 8) {
  auto blank = [](char32_t g) { return g == U' ' || g == 0 || g == 0xA0; };
  std::string out;
  int found = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < AnsiScreen::kCols; ++col) {
      AnsiScreen::Cell shown = screen.At(row, col);
      uint8_t ch = platform::video::CharAt(row, col);
      uint8_t attr = platform::video::AttrAt(row, col);
      char32_t glyph = platform::Cp437ToUnicode(ch);
      bool same = blank(glyph) ? blank(shown.glyph) : shown.glyph == glyph;
      same = same && (shown.attr & 0x70) == (attr & 0x70);
      if (!blank(glyph)) same = same && (shown.attr & 0x8F) == (attr & 0x8F);
      if (same) continue;
      if (++found > limit) continue;
      char line[160];
      std::snprintf(line, sizeof line, "row %d col %d: local U+%04X attr %02X, caller U+%04X attr %02X\n",
                    row + 1, col + 1, unsigned(glyph), attr, unsigned(shown.glyph), shown.attr);
      out += line;
    }
  if (found > limit) out += "... " + std::to_string(found - limit) + " more\n";
  if (!out.empty()) {
    out += "caller's rows:\n";
    for (int row = 0; row < rows; ++row) out += screen.Row(row) + "|\n";
  }
  return out;
}

// Where the caller's cursor stands when it is not on the local one; empty when it is.
inline std::string CursorDifference(const AnsiScreen& screen) {
  auto [row, col] = screen.Cursor();
  platform::video::CursorPos local = platform::video::Cursor();
  if (row == local.row && col == local.col) return "";
  char line[96];
  std::snprintf(line, sizeof line, "cursor: local row %d col %d, caller row %d col %d\n",
                local.row + 1, local.col + 1, row + 1, col + 1);
  return line;
}

}  // namespace testsupport
