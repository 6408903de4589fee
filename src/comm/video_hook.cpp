// The video hook: each mirrored video BIOS function's own steps, then the BIOS itself
// through interrupt 7Ah.
#include "comm/video_hook.h"

#include <algorithm>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "platform/core/machine.h"

namespace comm {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

ConsoleOutput consoleOutput;

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kBell = 0x07;
constexpr uint8_t kBackspace = 0x08;
constexpr uint8_t kLineFeed = 0x0A;
constexpr uint8_t kFormFeed = 0x0C;
constexpr uint8_t kReturn = 0x0D;

constexpr uint8_t kLastColumn = 79;
constexpr uint8_t kLastRow = 24;          // the status row, below the caller's scrolling area
constexpr uint8_t kLastMirroredRow = 23;  // the lowest row of the caller's scrolling area
constexpr uint16_t kScreenCells = 80 * 25;

constexpr uint8_t kBoldBit = 0x08;
constexpr uint8_t kBlinkBit = 0x80;
constexpr uint8_t kHighBits = 0xF0;  // background and blink
constexpr uint8_t kPlainAttribute = 0x07;
constexpr uint8_t kNothingSent = 0xFF;  // lastAttribute after installation

struct Cursor {
  uint8_t row, col;
};

bool AnsiEnabled() { return BlockByte(kBlockAnsiEnabled) != 0; }
bool ColourEnabled() { return BlockByte(kBlockColourEnabled) != 0; }
bool ModeSubstituted() { return BlockByte(kBlockModeReport) == kModeReportSubstitute; }

void Send(uint8_t c) { SendChar(c); }
void SendEscape(char final) {
  Send(kEsc);
  Send('[');
  Send(uint8_t(final));
}

// --- the caller's cursor ---

bool CallerCursorKnown() { return consoleOutput.callerRow != kNoRow; }
void ForgetCallerCursor() { consoleOutput.callerRow = kNoRow; }
void CallerCursorAt(uint8_t row, uint8_t col) {
  consoleOutput.callerRow = row;
  consoleOutput.callerCol = col;
}

// What a byte written to the terminal does to its cursor.
void CallerCursorAfter(uint8_t c) {
  ConsoleOutput& o = consoleOutput;
  if (!CallerCursorKnown()) return;
  switch (c) {
    case kBell:
      break;
    case kReturn:
      o.callerCol = 0;
      break;
    case kBackspace:
      if (o.callerCol > 0) --o.callerCol;
      break;
    case kLineFeed:
      // At the scrolling area's bottom the area scrolls; below it nothing moves.
      if (o.callerRow < kLastMirroredRow) ++o.callerRow;
      break;
    case 0x00: case 0x09: case 0x0B: case kFormFeed: case kEsc: case 0x1D:
      ForgetCallerCursor();  // terminals differ, or act on it
      break;
    default:
      // From the last column a terminal wraps now or with the next character.
      if (o.callerCol < kLastColumn) {
        ++o.callerCol;
      } else {
        ForgetCallerCursor();
      }
      break;
  }
}

// A byte written to the terminal, its cursor followed.
void SendToCursor(uint8_t c) {
  Send(c);
  CallerCursorAfter(c);
}

// The handler's own query of page 0's cursor, from the BIOS itself.
Cursor ReadCursor() {
  Regs q;
  q.ah(0x03);
  q.bh(0);
  machine().Int(kVideoSpare, q);
  return {q.dh(), q.dl()};
}

// A cursor off the screen stands, for the caller, on the nearest cell.
Cursor OnScreen(Cursor at) { return {std::min(at.row, kLastRow), std::min(at.col, kLastColumn)}; }

// ESC [row;colH, kept on the screen whatever the BIOS was told.
void SendPosition(uint8_t row, uint8_t col) {
  Cursor at = OnScreen({row, col});
  Send(kEsc);
  Send('[');
  SendNumber(uint8_t(at.row + 1));
  Send(';');
  SendNumber(uint8_t(at.col + 1));
  Send('H');
  CallerCursorAt(at.row, at.col);
}

// The cursor one row down in its column, from a row above the scrolling area's bottom
// one (or from nowhere known). A line feed does that only at column 0: on its way to the
// caller a line feed may become CR LF (a BBS's terminal layer, a pseudo-terminal's
// output processing, a telnet bridge), so elsewhere the move is ESC [B.
void SendCursorDown() {
  ConsoleOutput& o = consoleOutput;
  if (CallerCursorKnown() && o.callerCol != 0 && AnsiEnabled()) {
    SendEscape('B');
    ++o.callerRow;
  } else {
    SendToCursor(kLineFeed);
  }
}

// A line feed written locally goes out later: by the scroll it causes, or at the end
// of the outermost call.
void DeferLineFeed() {
  ConsoleOutput& o = consoleOutput;
  ++o.pendingLineFeeds;
  o.rememberedRow = kNoRow;
  o.bottomRowArmed = 0;
}

// The deferred line feeds of the outermost call: the cursor one row down each, in its
// column (as the BIOS moves it), which on the scrolling area's bottom row is a position
// (a line feed there would scroll).
void SendPendingLineFeeds() {
  ConsoleOutput& o = consoleOutput;
  for (; o.pendingLineFeeds > 0; --o.pendingLineFeeds) {
    if (CallerCursorKnown() && o.callerRow == kLastMirroredRow && AnsiEnabled()) {
      SendPosition(kLastRow, o.callerCol);
    } else if (!CallerCursorKnown() || o.callerRow < kLastRow) {
      SendCursorDown();
    }
  }
  o.pendingLineFeeds = 0;
}

// The last cell of the two bottom rows is not written to the caller, whose screen
// would scroll.
bool LastCellOfBottomRows(Cursor at) { return at.col == kLastColumn && at.row >= kLastMirroredRow; }

// The characters of a write at a cell that the caller gets: the count is first cut to
// the cells the BIOS writes, to the end of the screen, then the last cell of the two
// bottom rows is left out.
uint16_t CharactersToSend(Cursor at, uint16_t count) {
  if (at.row > kLastRow || at.col > kLastColumn) return 0;  // the BIOS writes nothing
  uint16_t index = uint16_t(at.row * 80 + at.col);
  uint16_t n = std::min<uint16_t>(count, uint16_t(kScreenCells - index));
  uint16_t last = uint16_t(index + n - 1);
  if (n > 0 && LastCellOfBottomRows({uint8_t(last / 80), uint8_t(last % 80)})) --n;
  return n;
}

// Characters the caller's terminal would act on are shown as dots.
uint8_t Shown(uint8_t c) {
  switch (c) {
    case 0x08: case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x1B: case 0x1D:
      return '.';
    default:
      return c;
  }
}

// --- the functions ---

// 09h and 0Ah: character AL, CX times, attribute BL (0Ah: 7); the cursor stays.
void WriteCharacters(Regs& r) {
  Cursor at = ReadCursor();
  uint16_t n = CharactersToSend(at, r.cx);
  if (n > 0) MoveCallerCursor(at.row, at.col);  // the cell is on the screen
  if (r.ah() == 0x0A) r.bl(kPlainAttribute);
  SendAttribute(r.bl());
  bool restore = r.cx != 1 || (at.row < kLastMirroredRow && at.col == kLastColumn);
  if (restore) SaveCursor();
  uint8_t shown = Shown(r.al());
  for (uint16_t i = 0; i < n; ++i) SendToCursor(shown);
  if (restore) SendSavedCursor();
}

// 0Eh: teletype output of AL.
void Teletype(Regs& r) {
  Cursor at = OnScreen(ReadCursor());  // where the BIOS writes
  MoveCallerCursor(at.row, at.col);
  if (r.al() == kLineFeed) {
    DeferLineFeed();
  } else {
    SendToCursor(r.al());
  }
}

// 13h: write mode AL, attribute BL, count CX, the string at ES:BP, written from row DH,
// column DL as teletype output. Modes 1 and 3 leave the cursor after the string, 0 and
// 2 where it was; modes 2 and 3 give each character its attribute.
void WriteString(Regs& r) {
  uint8_t mode = r.al();
  bool restore = mode == 0 || mode == 2;
  if (restore) SaveCursor();
  bool pairs = mode == 2 || mode == 3;
  if (!pairs) SendAttribute(r.bl());
  platform::Memory& mem = machine().mem;
  Cursor at = OnScreen({r.dh(), r.dl()});
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint16_t step = pairs ? 2 : 1;
    FarPtr from{r.es, uint16_t(r.bp + i * step)};
    uint8_t c = mem.Read8(from);
    switch (c) {
      case kBell:
        Send(kBell);
        continue;
      case kBackspace:
        if (at.col > 0) --at.col;
        continue;
      case kReturn:
        at.col = 0;
        continue;
      case kLineFeed:
        // Sent in place by the next character's move; on the bottom row the BIOS
        // scrolls through interrupt 10h, which sends the scroll itself.
        if (at.row < kLastRow) ++at.row;
        continue;
      default:
        break;
    }
    if (pairs) SendAttribute(mem.Read8(FarPtr{from.seg, uint16_t(from.off + 1)}));
    if (!LastCellOfBottomRows(at)) {
      MoveCallerCursor(at.row, at.col);
      SendToCursor(c);
    }
    if (++at.col > kLastColumn) {
      at.col = 0;
      if (at.row < kLastRow) ++at.row;
    }
  }
  if (restore) {
    SendSavedCursor();
  } else {
    MoveCallerCursor(at.row, at.col);  // where the BIOS leaves its cursor
  }
}

// 02h: the shortest move from where the caller's cursor stands to row DH, column DL.
void SetCursor(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  uint8_t row = r.dh(), col = r.dl();
  if (row == o.rememberedRow && col == 0) {
    // A line feed at column 0, whatever a line feed becomes on the way.
    if (!CallerCursorKnown() || o.callerCol != 0) SendToCursor(kReturn);
    SendToCursor(kLineFeed);
    o.rememberedRow = kNoRow;
    return;
  }
  MoveCallerCursor(row, col);
  o.rememberedRow = col == 0 && row == kLastRow && o.bottomRowArmed ? kLastRow : kNoRow;
}

// 06h and 07h with AL = 0: clear rows CH to DH, columns CL to DL.
void Clear(Regs& r) {
  uint8_t top = r.ch(), left = r.cl();
  uint8_t bottom = std::min(r.dh(), kLastRow), right = std::min(r.dl(), kLastColumn);
  // The caller's terminal clears in its current colours: plain ones for the clear, and
  // the caller's back afterwards. FFh is no colour but "nothing sent yet": the clear
  // starts from plain and stays there, rather than leave the terminal blinking white on
  // white.
  uint8_t remembered = BlockByte(kBlockLastAttribute);
  bool coloured = (remembered & kHighBits) != 0;
  if (coloured) SendAttribute(kPlainAttribute);
  bool restore = coloured && remembered != kNothingSent;
  if (top == 0 && left == 0 && r.dh() >= kLastMirroredRow && r.dl() >= kLastColumn) {
    // Terminals differ on where this leaves the cursor (home, or where it was): the
    // next move is a full position.
    if (AnsiEnabled()) {
      SendEscape('2');
      Send('J');
    } else {
      Send(kFormFeed);
    }
    ForgetCallerCursor();
  } else if (top <= bottom && left <= right) {  // the BIOS clears nothing otherwise
    SaveCursor();
    if (AnsiEnabled()) {
      for (int row = top; row <= bottom; ++row) {
        SendPosition(uint8_t(row), left);
        if (r.dl() >= kLastColumn) {
          SendEscape('K');
        } else {
          for (int col = left; col <= right; ++col) SendToCursor(' ');
        }
      }
    }
    SendSavedCursor();
  }
  if (restore) SendAttribute(remembered);
}

// The window of a scroll as the BIOS takes it; false when the BIOS scrolls nothing.
bool ScrollWindow(const Regs& r, uint8_t& top, uint8_t& bottom) {
  top = r.ch();
  bottom = std::min(r.dh(), kLastRow);
  return top <= bottom && r.cl() <= std::min(r.dl(), kLastColumn);
}

// A scroll of rows other than the whole scrolling area goes through a scroll region of
// its own, which moves the caller's cursor (home, on most terminals).
bool SetScrollRegion(uint8_t top, uint8_t bottom) {
  bool region = top > 0 || bottom < kLastMirroredRow;
  if (region) SendScrollRegion(top, bottom);
  return region;
}

// 06h with AL = n: rows CH to DH scroll up n lines (columns CL to DL, which the
// caller's terminal cannot narrow).
void ScrollUp(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  uint8_t top, bottom;
  if (!ScrollWindow(r, top, bottom)) return;
  SaveCursor();
  bool region = SetScrollRegion(top, bottom);
  // The line feeds scroll from the window's bottom row, at its column 0 (where a line
  // feed that became CR LF on the way leaves the cursor too); the cursor goes there
  // unless it stands there already.
  uint8_t scrollRow = region ? bottom : kLastMirroredRow;
  if (AnsiEnabled()) MoveCallerCursor(scrollRow, 0);
  for (int i = 0; i < r.al(); ++i) {
    Send(kLineFeed);  // at the region's bottom: the cursor stays
    --o.pendingLineFeeds;
  }
  if (region) SendScrollRegion(0, kLastMirroredRow);
  if (o.savedRow < kLastMirroredRow || region) SendSavedCursor();
  o.rememberedRow = kNoRow;
  o.bottomRowArmed = 0;
}

// 07h with AL = n: rows CH to DH scroll down n lines.
void ScrollDown(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  uint8_t top, bottom;
  if (!ScrollWindow(r, top, bottom)) return;
  SaveCursor();
  bool region = SetScrollRegion(top, bottom);
  SendPosition(top, 0);
  for (int i = 0; i < r.al(); ++i) SendEscape('L');
  if (region) SendScrollRegion(0, kLastMirroredRow);
  SendSavedCursor();
  o.rememberedRow = kNoRow;
}

// Counts the active calls, also when one ends the program.
struct NestingLevel {
  NestingLevel() { ++consoleOutput.videoNesting; }
  ~NestingLevel() { --consoleOutput.videoNesting; }
};

// The function's own steps, the BIOS, and at the end of the outermost call the line
// feeds still owed.
void MirroredCall(Regs& r) {
  NestingLevel level;
  uint8_t function = r.ah();
  switch (function) {
    case 0x02:  // set cursor position
      SetCursor(r);
      break;
    case 0x06:  // scroll up, or clear
    case 0x07:  // scroll down, or clear
      if (r.al() == 0) {
        Clear(r);
      } else if (function == 0x06) {
        ScrollUp(r);
      } else {
        ScrollDown(r);
      }
      break;
    case 0x09:  // write character and attribute
    case 0x0A:  // write character
      WriteCharacters(r);
      break;
    case 0x0E:  // teletype output
      Teletype(r);
      break;
    case 0x13:  // write string
      WriteString(r);
      break;
    default:  // 0Fh get video mode, and the rest: nothing to send
      break;
  }
  machine().Int(kVideoSpare, r);
  if (consoleOutput.videoNesting == 1) SendPendingLineFeeds();
}

}  // namespace

void StartConsoleOutput() { consoleOutput = ConsoleOutput{}; }

void ResetConsoleOutput() {
  ConsoleOutput& o = consoleOutput;
  o.pendingLineFeeds = 0;
  o.rememberedRow = kNoRow;
  o.bottomRowArmed = 1;
  o.videoNesting = 0;
  SetBlockByte(kBlockLastAttribute, kNothingSent);
  // A terminal fresh from the BBS scrolls all its rows: from now on only those the
  // door's screen scrolls, so that a line feed on row 23 scrolls as the BIOS does.
  SendScrollRegion(0, kLastMirroredRow);
}

void ReleaseCallerScreen() {
  Send(kEsc);  // ESC [r: the whole screen, however many rows the terminal has
  Send('[');
  Send('r');
  ForgetCallerCursor();
  if (!AnsiEnabled()) return;
  Cursor at = ReadCursor();
  SendPosition(at.row, at.col);
}

void VideoHook(Regs& r) {
  platform::Machine& m = machine();
  m.Sti();
  ConsoleCarrierCheck();
  uint8_t function = r.ah();
  if (consoleOutput.videoNesting >= kMaxVideoNesting) {
    m.Int(kVideoSpare, r);
  } else {
    MirroredCall(r);
  }
  if (function == 0x0F && ModeSubstituted()) r.al(ColourEnabled() ? 3 : 7);
}

// --- output steps ---

void SendNumber(uint8_t n) {
  if (n > 99) n = 99;
  if (n >= 10) Send(uint8_t('0' + n / 10));
  Send(uint8_t('0' + n % 10));
}

void SendScrollRegion(uint8_t top, uint8_t bottom) {
  Send(kEsc);
  Send('[');
  SendNumber(uint8_t(top + 1));
  Send(';');
  SendNumber(uint8_t(bottom + 1));
  Send('r');
  ForgetCallerCursor();  // home on most terminals, but not on all
}

void SendCursorLeft() {
  if (AnsiEnabled()) {
    SendEscape('D');
    if (CallerCursorKnown() && consoleOutput.callerCol > 0) --consoleOutput.callerCol;
  } else {
    SendToCursor(kBackspace);
  }
}

void SendAttribute(uint8_t attribute) {
  ConsoleOutput& o = consoleOutput;
  if (attribute == BlockByte(kBlockLastAttribute) || !AnsiEnabled()) return;
  uint8_t mode;
  if (ModeSubstituted()) {
    mode = ColourEnabled() ? 3 : 7;
  } else {
    Regs q;
    q.ah(0x0F);
    machine().Int(kVideoSpare, q);
    mode = q.al();
  }
  Send(kEsc);
  Send('[');
  bool written = false;
  auto parameter = [&written](uint8_t n) {
    if (written) Send(';');
    SendNumber(n);
    written = true;
  };

  uint8_t bold = (attribute & kBoldBit) ? 1 : 0;
  uint8_t blink = (attribute & kBlinkBit) ? 1 : 0;
  if (bold != o.lastBold || blink != o.lastBlink) {
    if ((o.lastBold && !bold) || (o.lastBlink && !blink)) {
      parameter(0);  // the only way to switch either off: everything goes back
      o.lastForeground = 7;
      o.lastBackground = 0;
    }
    if (bold) parameter(1);
    if (blink) parameter(5);
  }
  uint8_t foreground, background;
  if (mode == 0 || mode == 2 || mode == 7) {  // monochrome
    foreground = attribute & 0x07;
    background = attribute & 0x76;
    if (foreground == 1 && foreground != o.lastForeground) parameter(4);     // underline
    if (background == 0x70 && background != o.lastBackground) parameter(7);  // reverse
  } else {
    foreground = attribute & 0x07;
    background = uint8_t((attribute & 0x70) >> 4);
    if (foreground != o.lastForeground) parameter(AnsiForeground[foreground]);
    if (background != o.lastBackground) parameter(AnsiBackground[background]);
  }
  if (!written) SendNumber(0);
  Send('m');
  o.lastForeground = foreground;
  o.lastBackground = background;
  o.lastBold = bold;
  o.lastBlink = blink;
  SetBlockByte(kBlockLastAttribute, attribute);
}

void SaveCursor() {
  if (!AnsiEnabled()) return;
  Cursor at = ReadCursor();
  consoleOutput.savedRow = at.row;
  consoleOutput.savedCol = at.col;
}

void SendSavedCursor() {
  if (!AnsiEnabled()) return;
  SendPosition(consoleOutput.savedRow, consoleOutput.savedCol);
}

void MoveCallerCursor(uint8_t row, uint8_t col) {
  ConsoleOutput& o = consoleOutput;
  Cursor to = OnScreen({row, col});
  if (!CallerCursorKnown()) {
    if (AnsiEnabled()) SendPosition(to.row, to.col);
    return;
  }
  int oldRow = o.callerRow, oldCol = o.callerCol;
  if (to.row == oldRow && to.col == oldCol) return;
  // A line feed moves down only above the scrolling area's bottom row, and keeps the
  // column only at column 0 (it may arrive as CR LF).
  bool lineFeedMoves = oldRow < kLastMirroredRow;
  if (to.row == oldRow + 1 && to.col == oldCol && lineFeedMoves) {
    SendCursorDown();
  } else if (to.col == 0 && to.row == oldRow + 1 && lineFeedMoves) {
    SendToCursor(kReturn);
    SendToCursor(kLineFeed);
  } else if (to.col == 0 && to.row == oldRow) {
    SendToCursor(kReturn);
  } else if (to.row == oldRow - 1 && to.col == oldCol && AnsiEnabled()) {
    SendEscape('A');
    CallerCursorAt(to.row, to.col);
  } else if (to.col == oldCol - 1 && to.row == oldRow) {
    SendCursorLeft();
  } else if (to.col == oldCol + 1 && to.row == oldRow && AnsiEnabled()) {
    SendEscape('C');  // the keyboard cursor's step right, from the square it leaves
    CallerCursorAt(to.row, to.col);
  } else if (AnsiEnabled()) {
    SendPosition(to.row, to.col);
  }
  // Without ANSI nothing else reaches the cursor: it stays where it was.
}

}  // namespace comm
