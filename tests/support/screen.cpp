/*
 * Reads the cells of the text screen back as strings of glyphs or attributes, and fills the screen
 * with a known pattern. Callers count rows and columns from 1, while the video functions count
 * from 0, hence the subtraction at each access.
 */
#include "support/screen.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace testsupport {

using platform::video::AttrAt;
using platform::video::CharAt;

std::string ScreenRow(int row, int firstCol, int lastCol) {
  std::string s;
  for (int col = firstCol; col <= lastCol; ++col)
    s += platform::Cp437ToUtf8(CharAt(row - 1, col - 1));
  return s;
}

std::string ScreenText(int firstRow, int lastRow) {
  std::string out;
  for (int row = firstRow; row <= lastRow; ++row) {
    std::string line = ScreenRow(row);
    size_t end = line.find_last_not_of(' ');
    // A row of blanks only has no last character, so all of it goes.
    line.erase(end == std::string::npos ? 0 : end + 1);
    out += line + "\n";
  }
  return out;
}

uint8_t ScreenAttr(int row, int col) { return AttrAt(row - 1, col - 1); }

std::string ScreenAttrs(int row, int firstCol, int lastCol) {
  std::string s;
  char buf[4];
  for (int col = firstCol; col <= lastCol; ++col) {
    std::snprintf(buf, sizeof buf, "%02X", AttrAt(row - 1, col - 1));
    s += buf;
  }
  return s;
}

void FillScreenPattern() {
  platform::Memory& mem = platform::machine().mem;
  for (int i = 0; i < 80 * 25; ++i) {
    // Each cell is two bytes, character then attribute: cell 27 gets 'b' and 7.
    mem.Write8(platform::kTextLinear + i * 2, uint8_t('a' + i % 26));
    mem.Write8(platform::kTextLinear + i * 2 + 1, uint8_t(1 + i % 7));
  }
}

}  // namespace testsupport
