// The sysop's screen. With a terminal, an ncursesw renderer draws the text page at
// B800:0000 at the machine's safe points, redrawing only the cells that changed, and
// the terminal's keys and mouse become BIOS keystrokes and the mouse driver's state.
// Without one the console is headless. Either way, piped standard input (when it is
// not the caller's line) is typed keys, and the screen can be dumped at exit.
#include "platform/terminal/local_screen.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <span>
#include <vector>

#include "platform/bios/ansi_keys.h"
#include "platform/bios/console.h"
#include "platform/bios/cp437.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/core/host_io.h"
#include "platform/core/host_signals.h"
#include "platform/core/machine.h"
#include "platform/devices/mouse_driver.h"
#include "platform/line/raw_terminal.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
using keyboard::KeyStroke;

constexpr auto kDrawInterval = std::chrono::milliseconds(16);
constexpr auto kInputInterval = std::chrono::milliseconds(2);
constexpr auto kLoneEscWait = std::chrono::milliseconds(30);
constexpr size_t kMaxQueuedKeys = 1024;
constexpr KeyStroke kCtrlC{3, 0x2E};
// Key codes for the sequences the renderer teaches ncurses, far above those ncurses
// gives the keys of a terminal's description.
constexpr int kOwnKeyCodes = 0x6000;

enum class Colours { kNone, kEight, kSixteen };

struct TerminalState {
  bool attached = false;      // AttachLocalConsole ran
  bool rendering = false;     // ncurses owns the terminal
  bool unicode = false;       // the terminal takes UTF-8
  Colours colours = Colours::kNone;
  SCREEN* screen = nullptr;
  FILE* input = nullptr;
  bool inputIsTerminal = false;  // else the keys come only from piped standard input
  // What the terminal shows: character and attribute per cell, the pointer included.
  uint8_t shown[video::kPageBytes] = {};
  bool shownValid = false;
  bool noticeShown = false;  // the last row asks for a larger terminal
  int cursorShown = -2;  // curs_set value last given
  uint32_t bellsSeen = 0;
  Clock::time_point lastDraw{}, lastInput{};
  // Piped keys.
  bool readStdin = false;
  bool stdinEof = false;
  AnsiKeyDecoder decoder;
  Clock::time_point lastStdinByte{};
  Registration* stdinWatch = nullptr;  // never destroyed: it outlives static teardown
  std::deque<KeyStroke> queued;        // keys waiting for room in the BIOS buffer
  // Exit.
  char dumpPath[4096] = {};
  volatile sig_atomic_t finished = 0;
};
TerminalState term;

// --- glyphs and colours ---

// A stand-in for terminals that cannot show Unicode.
chtype AsciiGlyph(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return ch;
  switch (ch) {
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return ACS_BLOCK;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xFA: case 0xF9: case 0x07: return ACS_BULLET;
    case 0x00: case 0xFF: return ' ';
    default: return '?';
  }
}

// PC colour numbers (blue is 1) to curses' (red is 1).
short CursesColour(int pc) {
  static const short kMap[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  return short(kMap[pc & 7] + ((pc & 8) ? 8 : 0));
}

// With eight colours and 64 pairs, pair 0 (fixed by curses) is grey on black, the
// commonest cell, and black on black takes its number.
short EightColourPair(int fg, int bg) {
  int n = bg * 8 + fg;
  return short(n == 7 ? 0 : n == 0 ? 7 : n);
}

void SetUpColours() {
  term.colours = Colours::kNone;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    term.colours = Colours::kSixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(short(1 + bg * 16 + fg), CursesColour(fg), CursesColour(bg));
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    term.colours = Colours::kEight;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (EightColourPair(fg, bg) != 0)
          init_pair(EightColourPair(fg, bg), CursesColour(fg), CursesColour(bg));
  }
}

// Rows of the terminal that show the PC screen: all of them, or all but the last when
// the terminal is too small and that row tells the sysop so.
int ScreenRows() {
  bool small = LINES < video::kRows || COLS < video::kColumns;
  return small ? std::max(LINES - 1, 0) : LINES;
}

void DrawCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row >= ScreenRows() || col >= COLS) return;
  int fg = attr & 15, bg = (attr >> 4) & 7;
  attr_t a = (attr & 0x80) ? A_BLINK : A_NORMAL;
  short pair = 0;
  switch (term.colours) {
    case Colours::kSixteen:
      pair = short(1 + bg * 16 + fg);
      break;
    case Colours::kEight:
      pair = EightColourPair(fg & 7, bg);
      if (fg & 8) a |= A_BOLD;
      break;
    case Colours::kNone:
      if (bg != 0) a |= A_REVERSE;
      if (fg & 8) a |= A_BOLD;
      break;
  }
  if (term.unicode) {
    wchar_t text[2] = {wchar_t(Cp437ToUnicode(ch)), 0};
    cchar_t cell;
    setcchar(&cell, text, a, pair, nullptr);
    mvadd_wch(row, col, &cell);
  } else {
    mvaddch(row, col, AsciiGlyph(ch) | a | COLOR_PAIR(pair));
  }
}

// --- drawing ---

// A terminal smaller than the PC screen cuts part of it off: its last row asks the
// sysop to enlarge it (true when this call drew that notice). Enlarging the terminal
// redraws the whole screen, and the notice goes.
bool DrawSizeNotice() {
  if (ScreenRows() == LINES || term.noticeShown) return false;
  char text[128];
  int n = std::snprintf(text, sizeof text,
                        " This terminal is %d x %d: enlarge it to %d x %d to see the "
                        "whole screen ",
                        COLS, LINES, video::kColumns, video::kRows);
  attr_t a = term.colours == Colours::kNone ? A_REVERSE : A_BOLD;
  short pair = term.colours == Colours::kSixteen  ? short(1 + 4 * 16 + 15)  // white on red
               : term.colours == Colours::kEight ? EightColourPair(7, 4)
                                                  : 0;
  move(LINES - 1, 0);
  attr_set(a, pair, nullptr);
  addnstr(text, std::min(n, COLS));
  clrtoeol();
  attr_set(A_NORMAL, 0, nullptr);
  term.noticeShown = true;
  return true;
}

void Draw(bool force) {
  if (!term.rendering) return;
  Clock::time_point now = Clock::now();
  if (!force && now - term.lastDraw < kDrawInterval) return;
  term.lastDraw = now;
  bool changed = false;
  if (video::BellCount() != term.bellsSeen) {
    term.bellsSeen = video::BellCount();
    beep();
    changed = true;
  }
  // The mouse driver's text pointer inverts the colours of its cell.
  int pointer = -1;
  if (mouse::PointerVisible())
    pointer = (mouse::Y() / 8) * video::kColumns + mouse::X() / 8;
  const uint8_t* page = machine().mem.Raw(kTextLinear);
  for (int i = 0; i < video::kColumns * video::kRows; ++i) {
    uint8_t ch = page[i * 2], attr = page[i * 2 + 1];
    if (i == pointer) attr ^= 0x77;
    if (term.shownValid && term.shown[i * 2] == ch && term.shown[i * 2 + 1] == attr) continue;
    term.shown[i * 2] = ch;
    term.shown[i * 2 + 1] = attr;
    DrawCell(i / video::kColumns, i % video::kColumns, ch, attr);
    changed = true;
  }
  term.shownValid = true;
  if (DrawSizeNotice()) changed = true;
  video::CursorPos cur = video::Cursor();
  uint16_t shape = video::CursorShape();
  int visibility = 0;
  if (video::CursorVisible() && cur.row < video::kRows && cur.col < video::kColumns &&
      cur.row < ScreenRows() && cur.col < COLS) {
    int start = (shape >> 8) & 0x1F, end = shape & 0x1F;
    bool mono = video::Mode() == 7;
    // A cursor covering most of the cell is a block; the usual two lines are a bar.
    visibility = (end - start) >= (mono ? 6 : 3) ? 2 : 1;
    move(cur.row, cur.col);
    changed = true;  // the cursor may have moved
  }
  if (visibility != term.cursorShown) {
    curs_set(visibility);
    term.cursorShown = visibility;
    changed = true;
  }
  if (changed) refresh();
}

// --- keys ---

void Queue(KeyStroke k) {
  if (k == kCtrlC) {  // Ctrl-Break is no key: it empties what was typed ahead
    term.queued.clear();
    keyboard::PushCtrlBreak();
    return;
  }
  if (term.queued.size() < kMaxQueuedKeys) term.queued.push_back(k);
}

void DrainQueuedKeys() {
  while (!term.queued.empty() && keyboard::PushKey(term.queued.front()))
    term.queued.pop_front();
}

bool FunctionKey(int key, KeyStroke& k) {
  std::span<const KeySequence> sequences = KeySequences();
  if (key >= kOwnKeyCodes && key < kOwnKeyCodes + int(sequences.size())) {
    k = sequences[size_t(key - kOwnKeyCodes)].key;
    return true;
  }
  switch (key) {
    case KEY_UP: k = keyboard::ExtendedKey(keyboard::kScanUp); return true;
    case KEY_DOWN: k = keyboard::ExtendedKey(keyboard::kScanDown); return true;
    case KEY_LEFT: k = keyboard::ExtendedKey(keyboard::kScanLeft); return true;
    case KEY_RIGHT: k = keyboard::ExtendedKey(keyboard::kScanRight); return true;
    case KEY_HOME: k = keyboard::ExtendedKey(keyboard::kScanHome); return true;
    case KEY_END: k = keyboard::ExtendedKey(keyboard::kScanEnd); return true;
    case KEY_PPAGE: k = keyboard::ExtendedKey(keyboard::kScanPgUp); return true;
    case KEY_NPAGE: k = keyboard::ExtendedKey(keyboard::kScanPgDn); return true;
    case KEY_IC: k = keyboard::ExtendedKey(keyboard::kScanInsert); return true;
    case KEY_DC: k = keyboard::ExtendedKey(keyboard::kScanDelete); return true;
    case KEY_BACKSPACE: k = keyboard::KeyForChar(8); return true;
    case KEY_ENTER: k = keyboard::KeyForChar(13); return true;
    case KEY_BTAB: k = {0, 0x0F}; return true;
    default: break;
  }
  if (key >= KEY_F(1) && key <= KEY_F(10)) {
    k = keyboard::ExtendedKey(uint8_t(keyboard::kScanF1 + key - KEY_F(1)));
    return true;
  }
  if (key == KEY_F(11) || key == KEY_F(12)) {
    k = keyboard::ExtendedKey(key == KEY_F(11) ? keyboard::kScanF11 : keyboard::kScanF12);
    return true;
  }
  return false;
}

void MouseEvent() {
  MEVENT ev;
  if (getmouse(&ev) != OK) return;
  // The pointer moves only when the cell changes, so a click where it already is
  // does not count as a movement.
  if (ev.x >= 0 && ev.y >= 0 && (ev.x != mouse::X() / 8 || ev.y != mouse::Y() / 8))
    mouse::MoveTo(ev.x * 8, ev.y * 8);
  if (ev.bstate & (BUTTON1_PRESSED | BUTTON1_CLICKED)) mouse::Press(mouse::kLeftButton);
  if (ev.bstate & (BUTTON3_PRESSED | BUTTON3_CLICKED)) mouse::Press(mouse::kRightButton);
  if (ev.bstate & (BUTTON1_RELEASED | BUTTON1_CLICKED)) mouse::Release(mouse::kLeftButton);
  if (ev.bstate & (BUTTON3_RELEASED | BUTTON3_CLICKED)) mouse::Release(mouse::kRightButton);
}

void ReadTerminalInput() {
  wint_t wc;
  for (int n = 0; n < 256; ++n) {
    int got = get_wch(&wc);
    if (got == ERR) break;
    if (got == KEY_CODE_YES) {
      KeyStroke k;
      if (wc == KEY_MOUSE) {
        MouseEvent();
      } else if (wc == KEY_RESIZE) {
        term.shownValid = false;
        term.noticeShown = false;
        clearok(curscr, TRUE);
      } else if (FunctionKey(int(wc), k)) {
        Queue(k);
      }
      continue;
    }
    if (wc < 0x80) {
      Queue(keyboard::KeyForChar(uint8_t(wc)));
      continue;
    }
    // A character typed beyond ASCII arrives as its code page 437 byte, if it has one.
    uint8_t b;
    if (Cp437UpperByte(char32_t(wc), b)) Queue({b, 0});
  }
}

void ReadStdinKeys(Clock::time_point now) {
  if (!term.stdinEof) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) > 0) {
      uint8_t buf[256];
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        std::vector<KeyStroke> keys;
        for (ssize_t i = 0; i < n; ++i) DecodeAnsiKey(term.decoder, buf[i], keys);
        for (const KeyStroke& k : keys) Queue(k);
        term.lastStdinByte = now;
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        term.stdinEof = true;
        if (term.stdinWatch) term.stdinWatch->Undo();  // an ended pipe wakes no one
      }
    }
  }
  if (AnsiKeyPending(term.decoder) &&
      (term.stdinEof || now - term.lastStdinByte >= kLoneEscWait)) {
    std::vector<KeyStroke> keys;
    FlushAnsiKeys(term.decoder, keys);
    for (const KeyStroke& k : keys) Queue(k);
  }
}

void PumpInput() {
  Clock::time_point now = Clock::now();
  if (now - term.lastInput >= kInputInterval) {
    term.lastInput = now;
    if (term.rendering) ReadTerminalInput();
    if (term.readStdin) ReadStdinKeys(now);
  }
  DrainQueuedKeys();
  // When the piped keys are the only keyboard and the last of them is in the BIOS
  // buffer, the keyboard has nothing more to give.
  bool terminalKeys = term.rendering && term.inputIsTerminal;
  if (term.readStdin && term.stdinEof && !terminalKeys && term.queued.empty() &&
      !AnsiKeyPending(term.decoder))
    keyboard::EndInput();
}

// --- the way out ---

// The screen as text lines, through the last line with text or the cursor's row,
// whichever is lower. No allocation: it also runs in a signal handler.
size_t FormatScreenText(char* out, size_t cap) {
  const uint8_t* page = machine().mem.Raw(kTextLinear);
  int lastRow = -1;
  for (int row = 0; row < video::kRows; ++row)
    for (int col = 0; col < video::kColumns; ++col) {
      uint8_t ch = page[(row * video::kColumns + col) * 2];
      if (ch != ' ' && ch != 0 && ch != 0xFF) lastRow = row;
    }
  int rows = std::max(lastRow + 1, int(video::Cursor().row));
  rows = std::min(rows, video::kRows);
  size_t n = 0;
  for (int row = 0; row < rows; ++row) {
    size_t lineEnd = n;  // after the last character that is not a blank
    for (int col = 0; col < video::kColumns; ++col) {
      uint8_t ch = page[(row * video::kColumns + col) * 2];
      char32_t cp = term.unicode ? Cp437ToUnicode(ch) : char32_t(ch);
      if (!term.unicode && (ch < 0x20 || ch >= 0x7F)) {
        chtype g = AsciiGlyph(ch);
        cp = (g & A_CHARTEXT) < 0x80 && !(g & A_ALTCHARSET) ? char32_t(g & A_CHARTEXT) : '+';
      }
      if (cp == 0xA0) cp = ' ';
      if (n + 4 >= cap) return n;
      if (cp < 0x80) {
        out[n++] = char(cp);
      } else if (cp < 0x800) {
        out[n++] = char(0xC0 | (cp >> 6));
        out[n++] = char(0x80 | (cp & 0x3F));
      } else {
        out[n++] = char(0xE0 | (cp >> 12));
        out[n++] = char(0x80 | ((cp >> 6) & 0x3F));
        out[n++] = char(0x80 | (cp & 0x3F));
      }
      if (cp != ' ') lineEnd = n;
    }
    n = lineEnd;
    if (n + 1 >= cap) return n;
    out[n++] = '\n';
  }
  return n;
}

bool DumpScreenTo(const char* path) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = WriteAll(fd, machine().mem.Raw(kTextLinear), video::kPageBytes);
  return close(fd) == 0 && written;
}

// A dump that could not be written says so where the BBS's log sees it. No
// allocation: it also runs in a signal handler.
void WriteDump(const char* path) {
  if (DumpScreenTo(path)) return;
  static const char kStart[] = "GLINTFIELD_SCREEN_DUMP: the screen could not be written to ";
  WriteError(kStart, sizeof kStart - 1);
  WriteError(path, std::strlen(path));
  WriteError("\n", 1);
}

// Puts the terminal back, leaves the last picture in it as text, and writes the dump.
// Runs once, from the exit chain, at process exit or from a fatal signal.
void Finish() {
  if (term.finished) return;
  term.finished = 1;
  if (term.rendering) {
    term.rendering = false;
    WriteAll(STDOUT_FILENO, "\033[?1003l", 8);  // the any-motion mouse reports
    endwin();
    static char text[video::kRows * (video::kColumns * 3 + 1) + 1];
    WriteAll(STDOUT_FILENO, text, FormatScreenText(text, sizeof text));
  }
  if (term.dumpPath[0]) WriteDump(term.dumpPath);
}

// --- start ---

bool StartRenderer() {
  const char* termName = std::getenv("TERM");
  if (!termName || !*termName || std::strcmp(termName, "dumb") == 0) return false;
  // The glyphs need a UTF-8 terminal. With no locale set at all, take today's
  // default; a locale the sysop chose that is not UTF-8 gets plain ASCII.
  std::setlocale(LC_CTYPE, "");
  bool chosen = std::getenv("LC_ALL") || std::getenv("LC_CTYPE") || std::getenv("LANG");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0 && !chosen)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  term.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;

  term.input = isatty(STDIN_FILENO) ? stdin : std::fopen("/dev/tty", "r");
  term.inputIsTerminal = term.input != nullptr;
  if (!term.input) term.input = std::fopen("/dev/null", "r");  // a screen without keys
  if (!term.input) return false;
  term.screen = newterm(termName, stdout, term.input);
  if (!term.screen) return false;
  set_term(term.screen);
  raw();  // Ctrl-C arrives as a key and becomes Ctrl-Break
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  // Terminals send the cursor, editing and function keys in the common forms whatever
  // their description says (TERM=ansi knows no PgUp): every form is known.
  std::span<const KeySequence> sequences = KeySequences();
  for (size_t i = 0; i < sequences.size(); ++i)
    define_key(sequences[i].bytes, kOwnKeyCodes + int(i));
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  SetUpColours();
  mouseinterval(0);
  // Without the driver (GLINTFIELD_MOUSE=none) the terminal keeps its mouse.
  if (mouse::DriverLoaded() &&
      mousemask(ALL_MOUSE_EVENTS | REPORT_MOUSE_POSITION, nullptr) != 0) {
    mouse::SetPresent(true);
    std::fputs("\033[?1003h", stdout);  // report every movement, for the pointer
    std::fflush(stdout);
  }
  term.rendering = true;
  term.shownValid = false;
  term.bellsSeen = video::BellCount();
  return true;
}

}  // namespace

bool console::TerminalAttached() { return term.rendering; }

bool DumpScreen(const std::string& path) { return DumpScreenTo(path.c_str()); }

void AttachLocalConsole(bool stdinIsCallerLine) {
  if (term.attached) return;
  term.attached = true;
  Machine& m = machine();
  if (const char* dump = std::getenv("GLINTFIELD_SCREEN_DUMP"))
    std::snprintf(term.dumpPath, sizeof term.dumpPath, "%s", dump);
  // A terminal the caller's line holds (the BBS's pseudo-terminal on standard input and
  // output, or handed over again as fd:N) is the caller's: no screen drawn there, no
  // keys read from it.
  stdinIsCallerLine = stdinIsCallerLine || IsCallerTerminal(STDIN_FILENO);
  bool terminal = !stdinIsCallerLine && isatty(STDOUT_FILENO) &&
                  !IsCallerTerminal(STDOUT_FILENO) && StartRenderer();
  // Keys typed ahead into a pipe or file: read unless the terminal itself is stdin.
  term.readStdin = !stdinIsCallerLine && !(terminal && term.input == stdin);
  if (term.readStdin) {
    AnsiKeyDecoderStart(term.decoder);
    term.stdinWatch = new Registration(m.WatchFd(STDIN_FILENO));
  }
  if (terminal && term.inputIsTerminal) m.WatchFd(fileno(term.input)).Keep();
  if (terminal || term.readStdin)
    m.AddPump([] {
       PumpInput();
       Draw(false);
     }).Keep();
  m.AddExitStep([] { Finish(); });
  std::atexit([] { Finish(); });
  // A crash kills the process on the spot: the terminal and the dump are seen to first.
  // (A hang-up, a stop and an interrupt end the run through its exit steps.)
  if (terminal || term.dumpPath[0]) RestoreOnFatalSignal(Finish);
  Draw(true);
}

}  // namespace platform
