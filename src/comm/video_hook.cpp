// The video hook: each mirrored video BIOS function's own steps, then the BIOS itself
// through interrupt 7Ah.
#include "comm/video_hook.h"

#include <algorithm>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "platform/machine.h"

namespace comm {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

ConsoleOutput consoleOutput;

namespace {

constexpr uint8_t kEsc = 0x1B;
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

// The handler's own query of page 0's cursor, from the BIOS itself.
Cursor ReadCursor() {
  Regs q;
  q.ah(0x03);
  q.bh(0);
  machine().Int(kVideoSpare, q);
  return {q.dh(), q.dl()};
}

// ESC [row;colH, kept on the screen whatever the BIOS was told.
void SendPosition(uint8_t row, uint8_t col) {
  Send(kEsc);
  Send('[');
  SendNumber(uint8_t(std::min(row, kLastRow) + 1));
  Send(';');
  SendNumber(uint8_t(std::min(col, kLastColumn) + 1));
  Send('H');
}

void CancelAdvance() {
  ConsoleOutput& o = consoleOutput;
  if (!o.pendingAdvance) return;
  SendCursorLeft();
  o.pendingAdvance = 0;
}

// A line feed written locally goes out later: by the scroll it causes, or at the end
// of the outermost call.
void DeferLineFeed() {
  ConsoleOutput& o = consoleOutput;
  ++o.pendingLineFeeds;
  o.rememberedRow = kNoRow;
  o.bottomRowArmed = 0;
}

// The last cell of the two bottom rows is not written to the caller, whose screen
// would scroll. The count is first cut to the cells the BIOS writes: to the end of the
// screen.
uint16_t CharactersToSend(Cursor at, uint16_t count) {
  if (at.row > kLastRow || at.col > kLastColumn) return 0;  // the BIOS writes nothing
  uint16_t index = uint16_t(at.row * 80 + at.col);
  uint16_t n = std::min<uint16_t>(count, uint16_t(kScreenCells - index));
  uint16_t last = uint16_t(index + n - 1);
  if (n > 0 && last % 80 == kLastColumn && last / 80 >= kLastMirroredRow) --n;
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
  ConsoleOutput& o = consoleOutput;
  CancelAdvance();
  if (r.ah() == 0x0A) r.bl(kPlainAttribute);
  SendAttribute(r.bl());
  Cursor at = ReadCursor();
  bool restore = r.cx != 1 || (at.row < kLastMirroredRow && at.col == kLastColumn);
  if (restore) SaveCursor();
  uint16_t n = CharactersToSend(at, r.cx);
  uint8_t shown = Shown(r.al());
  for (uint16_t i = 0; i < n; ++i) Send(shown);
  if (n > 0) o.pendingAdvance = 1;
  if (restore) {
    SendSavedCursor();
    o.pendingAdvance = 0;
  }
}

// 0Eh: teletype output of AL.
void Teletype(Regs& r) {
  CancelAdvance();
  if (r.al() == kLineFeed) {
    DeferLineFeed();
  } else {
    Send(r.al());
  }
}

// 13h: write mode AL, attribute BL, count CX, the string at ES:BP.
void WriteString(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  CancelAdvance();
  Cursor at = ReadCursor();
  uint8_t mode = r.al();
  bool restore = mode == 0 || mode == 2;  // the BIOS leaves its cursor where it was
  if (restore) SaveCursor();
  uint16_t n = CharactersToSend(at, r.cx);
  bool pairs = mode == 2 || mode == 3;
  platform::Memory& mem = machine().mem;
  if (!pairs) SendAttribute(r.bl());
  for (uint16_t i = 0; i < n; ++i) {
    uint16_t step = pairs ? 2 : 1;
    FarPtr at{r.es, uint16_t(r.bp + i * step)};
    uint8_t c = mem.Read8(at);
    if (pairs) SendAttribute(mem.Read8(FarPtr{at.seg, uint16_t(at.off + 1)}));
    if (c == kLineFeed) {
      DeferLineFeed();
    } else {
      Send(c);
    }
  }
  // Modes 1 and 3 move the BIOS's cursor along the string as the terminal's moves, and
  // modes 0 and 2 send it back: either way no advance is left pending.
  if (restore) SendSavedCursor();
  o.pendingAdvance = 0;
}

// 02h: the shortest move from where the caller's cursor stands to row DH, column DL.
void SetCursor(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  Cursor old = ReadCursor();
  int oldRow = old.row, oldCol = old.col;
  if (o.pendingAdvance) {
    ++oldCol;
    o.pendingAdvance = 0;
  }
  int row = r.dh(), col = r.dl();
  if (row == o.rememberedRow && col == 0) {
    Send(kLineFeed);
    o.rememberedRow = kNoRow;
    return;
  }
  if (row != oldRow || col != oldCol) {
    if (col == 0 && row == oldRow + 1) {
      Send(kReturn);
      Send(kLineFeed);
    } else if (row == oldRow + 1 && col == oldCol) {
      Send(kLineFeed);
    } else if (col == 0 && row == oldRow) {
      Send(kReturn);
      if (row > kLastRow) Send(kLineFeed);
    } else if (row == oldRow - 1 && col == oldCol && AnsiEnabled()) {
      SendEscape('A');
    } else if (col == oldCol - 1 && row == oldRow) {
      SendCursorLeft();
    } else if (AnsiEnabled()) {
      SendPosition(uint8_t(row), uint8_t(col));
    }
  }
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
    if (AnsiEnabled()) {
      SendEscape('2');
      Send('J');
      // Terminals differ on where ESC [2J leaves the cursor (home, or where it was):
      // it goes where the local one stands, so that the moves that follow agree.
      SaveCursor();
      SendSavedCursor();
    } else {
      Send(kFormFeed);
    }
  } else if (top <= bottom && left <= right) {  // the BIOS clears nothing otherwise
    SaveCursor();
    if (AnsiEnabled()) {
      for (int row = top; row <= bottom; ++row) {
        SendPosition(uint8_t(row), left);
        if (r.dl() >= kLastColumn) {
          SendEscape('K');
        } else {
          for (int col = left; col <= right; ++col) Send(' ');
        }
      }
    }
    SendSavedCursor();
  }
  if (restore) SendAttribute(remembered);
}

// 06h with AL = n: rows CH to DH scroll up n lines (the columns are not looked at).
void ScrollUp(Regs& r) {
  ConsoleOutput& o = consoleOutput;
  uint8_t top = r.ch(), bottom = std::min(r.dh(), kLastRow);
  SaveCursor();
  bool region = top > 0 || bottom < kLastMirroredRow;
  if (region) SendScrollRegion(top, bottom);
  // Setting a scroll region sends many terminals' cursors home: with a region, the
  // cursor is placed for the line feeds and put back after them in any case.
  if ((o.savedRow < kLastMirroredRow || bottom < kLastMirroredRow || region) && AnsiEnabled())
    SendPosition(std::min(bottom, kLastMirroredRow), 0);
  for (int i = 0; i < r.al(); ++i) {
    Send(kLineFeed);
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
  uint8_t top = r.ch(), bottom = std::min(r.dh(), kLastRow);
  SaveCursor();
  bool region = top > 0 || bottom < kLastMirroredRow;
  if (region) SendScrollRegion(top, bottom);
  Send(kEsc);
  Send('[');
  SendNumber(uint8_t(top + 1));
  Send(';');
  Send('1');
  Send('H');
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

}  // namespace

void StartConsoleOutput() { consoleOutput = ConsoleOutput{}; }

void ResetConsoleOutput() {
  ConsoleOutput& o = consoleOutput;
  o.pendingAdvance = 0;
  o.pendingLineFeeds = 0;
  o.rememberedRow = kNoRow;
  o.bottomRowArmed = 1;
  o.videoNesting = 0;
  SetBlockByte(kBlockLastAttribute, kNothingSent);
}

void VideoHook(Regs& r) {
  platform::Machine& m = machine();
  ConsoleOutput& o = consoleOutput;
  m.Sti();
  ConsoleCarrierCheck();
  if (o.videoNesting >= kMaxVideoNesting) {
    m.Int(kVideoSpare, r);
    return;
  }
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
  m.Int(kVideoSpare, r);
  if (function == 0x0F && ModeSubstituted()) r.al(ColourEnabled() ? 3 : 7);
  if (o.videoNesting == 1) {
    for (; o.pendingLineFeeds > 0; --o.pendingLineFeeds) Send(kLineFeed);
    o.pendingLineFeeds = 0;
  }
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
}

void SendCursorLeft() {
  if (AnsiEnabled()) {
    SendEscape('D');
  } else {
    Send(kBackspace);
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
  // The caller's cursor now stands where the local one does.
  consoleOutput.pendingAdvance = 0;
}

}  // namespace comm
