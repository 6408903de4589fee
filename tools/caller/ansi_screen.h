// What a caller without RIPscrip reads of the board: the door's ANSI stream shown on an
// 80 x 25 terminal of the PC's character set (libvterm, fed each byte as its glyph),
// and the board's squares read off the text mirror.
#pragma once
#include <vterm.h>

#include <string>
#include <string_view>

#include "caller/solver.h"
#include "platform/cp437.h"

namespace caller {

struct MirrorPlace {
  int column, row;  // 1-based screen cell of square (0, 0)
};
inline constexpr MirrorPlace kMirrors[4] = {{0, 0}, {28, 8}, {23, 4}, {15, 4}};

class AnsiScreen {
 public:
  AnsiScreen() {
    vt_ = vterm_new(25, 80);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~AnsiScreen() { vterm_free(vt_); }
  AnsiScreen(const AnsiScreen&) = delete;
  AnsiScreen& operator=(const AnsiScreen&) = delete;

  void Feed(std::string_view bytes) {
    std::string utf8 = platform::StreamToUtf8(bytes);
    vterm_input_write(vt_, utf8.data(), utf8.size());
  }

  // The code point shown at a 1-based cell.
  char32_t At(int column, int row) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
    return cell.chars[0] ? char32_t(cell.chars[0]) : U' ';
  }
  std::string Row(int row) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) platform::AppendUtf8(s, At(c, row));
    return s;
  }

  // The squares of the level's board from its text mirror.
  void ReadBoard(int level, Board& b) const {
    MirrorPlace m = kMirrors[level];
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        char32_t ch = At(m.column + c, m.row + r);
        Square s = Square::kCovered;
        if (ch >= U'1' && ch <= U'8') {
          s = Square(int(ch - U'0'));
        } else if (ch == U' ') {
          s = Square(0);
        } else if (ch == U'\u2666') {
          s = Square::kMarked;
        } else if (ch == U'*' || ch == U'X') {
          s = Square::kMine;
        }
        b.At(c, r) = s;
      }
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

}  // namespace caller
