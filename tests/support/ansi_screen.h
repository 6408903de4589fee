// The caller's terminal in tests: an 80 x 25 ANSI terminal that shows code page 437, as
// the terminal programs of BBS callers do, emulated by libvterm (an independent
// terminal emulator). Header-only, for test programs that link libvterm.
//
// libvterm speaks UTF-8, so the bytes the door sends are translated on the way in: the
// escape sequences and the controls a terminal acts on (BEL, BS, LF, CR) pass as they
// are, and every other byte is shown as its code page 437 glyph.
#pragma once
#include <vterm.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/cp437.h"
#include "platform/video_bios.h"

namespace testsupport {

class AnsiScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // utf8Stream: the door sends UTF-8 (the line's ,utf8 option), which goes to the
  // terminal as it is; otherwise the terminal shows code page 437 as described above.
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
    if (utf8Stream_) {
      vterm_input_write(vt_, bytes.data(), bytes.size());
      return;
    }
    std::string out;
    for (unsigned char b : bytes) {
      switch (state_) {
        case State::kText:
          if (b == 0x1B) {
            state_ = State::kEscape;
            out += char(b);
          } else if (b == 0x07 || b == 0x08 || b == 0x0A || b == 0x0D) {
            out += char(b);
          } else if (b != 0) {
            platform::AppendUtf8(out, platform::Cp437ToUnicode(b));
          }
          break;
        case State::kEscape:
          out += char(b);
          state_ = b == '[' ? State::kSequence : State::kText;
          break;
        case State::kSequence:
          out += char(b);
          if (b == 0x1B) {
            state_ = State::kEscape;
          } else if (b >= 0x40 && b <= 0x7E) {
            state_ = State::kText;
          }
          break;
      }
    }
    vterm_input_write(vt_, out.data(), out.size());
    char discard[256];
    while (vterm_output_read(vt_, discard, sizeof discard) > 0) {
    }
  }

  struct Cell {
    char32_t glyph = U' ';
    uint8_t attr = 0x07;  // as a PC attribute: colours, bold as bright, blink
  };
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

  // Where the caller's screen differs from the local one (B800) in its first `rows`
  // rows, as the caller sees it: the glyph, the background, and on a cell that is not
  // blank the foreground and blinking. Empty when they agree.
  std::string DifferencesFromLocalScreen(int rows = 24, int limit = 8) const {
    std::string out;
    int found = 0;
    for (int row = 0; row < rows; ++row)
      for (int col = 0; col < kCols; ++col) {
        Cell shown = At(row, col);
        uint8_t ch = platform::video::CharAt(row, col);
        uint8_t attr = platform::video::AttrAt(row, col);
        char32_t glyph = platform::Cp437ToUnicode(ch);
        bool blank = IsBlank(glyph);
        bool same = blank ? IsBlank(shown.glyph) : shown.glyph == glyph;
        same = same && (shown.attr & 0x70) == (attr & 0x70);
        if (!blank) same = same && (shown.attr & 0x8F) == (attr & 0x8F);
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
      for (int row = 0; row < rows; ++row) out += Row(row) + "|\n";
    }
    return out;
  }

 private:
  enum class State { kText, kEscape, kSequence };

  static bool IsBlank(char32_t g) { return g == U' ' || g == 0 || g == 0xA0; }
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
  State state_ = State::kText;
};

}  // namespace testsupport
