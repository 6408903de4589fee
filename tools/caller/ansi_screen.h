// The terminal of a caller without RIPscrip: an 80 x 25 ANSI terminal that shows code
// page 437, as the terminal programs of BBS callers do, emulated by libvterm (an
// independent terminal emulator). The caller tool plays on it; the tests and
// benchmarks hold it against the door's own screen. Header-only, for programs that
// link libvterm.
//
// libvterm speaks UTF-8, so the door's bytes are shown as a ,utf8 line would send them
// (platform::StreamToUtf8): the controls a terminal acts on pass as they are, and every
// other byte becomes its code page 437 glyph.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "caller/solver.h"
#include "platform/bios/cp437.h"

namespace caller {

struct MirrorPlace {
  int column, row;  // 1-based screen cell of square (0, 0)
};
inline constexpr MirrorPlace kMirrors[4] = {{0, 0}, {28, 8}, {23, 4}, {15, 4}};

class AnsiScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // utf8Stream: the door sends UTF-8 (the line's ,utf8 option), which goes to the
  // terminal as it is; otherwise each byte is shown as described above.
  explicit AnsiScreen(bool utf8Stream = false)
      : vt_(vterm_new(kRows, kCols)), utf8Stream_(utf8Stream) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~AnsiScreen() { vterm_free(vt_); }
  AnsiScreen(const AnsiScreen&) = delete;
  AnsiScreen& operator=(const AnsiScreen&) = delete;

  void Feed(std::string_view bytes) {
    std::string utf8 = utf8Stream_ ? std::string(bytes) : platform::StreamToUtf8(bytes);
    vterm_input_write(vt_, utf8.data(), utf8.size());
    char discard[256];  // the terminal's answers to queries go nowhere
    while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
    }
  }

  struct Cell {
    char32_t glyph = U' ';
    uint8_t attr = 0x07;  // as a PC attribute: colours, bold as bright, blink
  };
  // The cell at a row and column counted from 0.
  Cell At(int row, int col) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
    Cell cell;
    cell.glyph = c.chars[0] ? char32_t(c.chars[0]) : U' ';
    int fg = PcColour(c.fg, true), bg = PcColour(c.bg, false);
    if (c.attrs.reverse) std::swap(fg, bg);
    if (c.attrs.bold) fg |= 8;
    cell.attr = uint8_t((fg & 15) | (bg & 7) << 4 | (c.attrs.blink ? 0x80 : 0));
    return cell;
  }
  // The cursor, row and column from 0.
  std::pair<int, int> Cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return {p.row, p.col};
  }
  std::string Row(int row) const {
    std::string s;
    for (int col = 0; col < kCols; ++col) platform::AppendUtf8(s, At(row, col).glyph);
    return s;
  }
  bool RowContains(int row, std::string_view text) const {
    return Row(row).find(text) != std::string::npos;
  }
  bool Contains(std::string_view text) const {
    for (int row = 0; row < kRows; ++row)
      if (RowContains(row, text)) return true;
    return false;
  }

  // The squares of the level's board from its text mirror.
  void ReadBoard(int level, Board& b) const {
    MirrorPlace m = kMirrors[level];
    for (int r = 0; r < b.height; ++r)
      for (int c = 0; c < b.width; ++c) {
        char32_t ch = At(m.row - 1 + r, m.column - 1 + c).glyph;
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
  // libvterm's colour as a PC colour 0 to 15 (the SGR order is not the PC's).
  static int PcColour(const VTermColor& c, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
      return foreground ? 7 : 0;
    if (!VTERM_COLOR_IS_INDEXED(&c)) return 15;
    static const int kPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int i = c.indexed.idx;
    return kPc[i & 7] | (i >= 8 && i < 16 ? 8 : 0);
  }

  VTerm* vt_;
  VTermScreen* screen_;
  bool utf8Stream_;
};

// Where the caller's screen differs, in its first `rows` rows, from a PC text screen given
// as character, attribute pairs (80 a row, as at B800:0000): the glyph, the background,
// and on a cell that is not blank the foreground and blinking, as the caller sees them.
// Empty when they agree; else the first `limit` cells and the caller's rows.
inline std::string DifferencesFrom(const AnsiScreen& screen, std::string_view pcCells,
                                   int rows = 24, int limit = 8) {
  auto blank = [](char32_t g) { return g == U' ' || g == 0 || g == 0xA0; };
  std::string out;
  int found = 0;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < AnsiScreen::kCols; ++col) {
      AnsiScreen::Cell shown = screen.At(row, col);
      size_t at = size_t(2 * (row * AnsiScreen::kCols + col));
      uint8_t ch = at + 1 < pcCells.size() ? uint8_t(pcCells[at]) : ' ';
      uint8_t attr = at + 1 < pcCells.size() ? uint8_t(pcCells[at + 1]) : 0x07;
      char32_t glyph = platform::Cp437ToUnicode(ch);
      bool same = blank(glyph) ? blank(shown.glyph) : shown.glyph == glyph;
      same = same && (shown.attr & 0x70) == (attr & 0x70);
      if (!blank(glyph)) same = same && (shown.attr & 0x8F) == (attr & 0x8F);
      if (same) continue;
      if (++found > limit) continue;
      char line[160];
      std::snprintf(line, sizeof line,
                    "row %d col %d: local U+%04X attr %02X, caller U+%04X attr %02X\n", row + 1,
                    col + 1, unsigned(glyph), attr, unsigned(shown.glyph), shown.attr);
      out += line;
    }
  if (found > limit) out += "... " + std::to_string(found - limit) + " more\n";
  if (!out.empty()) {
    out += "caller's rows:\n";
    for (int row = 0; row < rows; ++row) out += screen.Row(row) + "|\n";
  }
  return out;
}

}  // namespace caller
