// The caller's terminal in tests (caller::AnsiScreen, libvterm) held against the door's
// local screen (B800) and cursor.
#pragma once
#include <cstdio>
#include <string>

#include "caller/ansi_screen.h"
#include "platform/bios/video_bios.h"

namespace testsupport {

using AnsiScreen = caller::AnsiScreen;

// Where the caller's screen differs from the local one in its first `rows` rows
// (caller::DifferencesFrom); empty when they agree.
inline std::string DifferencesFromLocalScreen(const AnsiScreen& screen, int rows = 24,
                                              int limit = 8) {
  std::string local;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < AnsiScreen::kCols; ++col) {
      local += char(platform::video::CharAt(row, col));
      local += char(platform::video::AttrAt(row, col));
    }
  return caller::DifferencesFrom(screen, local, rows, limit);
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
