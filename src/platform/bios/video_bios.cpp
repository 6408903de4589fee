// Interrupt 10h: the video BIOS of an 80 x 25 colour text screen at B800:0000, page 0.
// Cursor position, cursor shape and mode live in the BIOS data area as on a PC, so a
// program that peeks there sees what the BIOS calls did.
#include <algorithm>

#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"

namespace platform {

namespace video {

namespace {
uint32_t bellCount = 0;

uint32_t CellAddress(int row, int col) {
  return kTextLinear + uint32_t(row * kColumns + col) * 2;
}
}  // namespace

CursorPos Cursor() {
  uint8_t* p = machine().mem.Raw(kBdaCursorPos);
  return {p[1], p[0]};
}

uint16_t CursorShape() {
  uint8_t* p = machine().mem.Raw(kBdaCursorShape);
  return uint16_t(p[0] | p[1] << 8);
}

bool CursorVisible() { return (CursorShape() & kCursorHidden) == 0; }

uint8_t Mode() { return *machine().mem.Raw(kBdaMode); }

uint32_t BellCount() { return bellCount; }

uint8_t CharAt(int row, int col) {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return 0;
  return *machine().mem.Raw(CellAddress(row, col));
}

uint8_t AttrAt(int row, int col) {
  if (row < 0 || row >= kRows || col < 0 || col >= kColumns) return 0;
  return *machine().mem.Raw(CellAddress(row, col) + 1);
}

}  // namespace video

namespace {

using namespace video;

// --- page 0's cells and the cursors in the BIOS data area ---

CursorPos GetCursor(Machine& m, uint8_t page) {
  uint16_t v = m.mem.Read16(kBdaCursorPos + (page & 7) * 2);
  return {uint8_t(v >> 8), uint8_t(v & 0xFF)};
}

void SetCursor(Machine& m, uint8_t page, CursorPos p) {
  m.mem.Write16(kBdaCursorPos + (page & 7) * 2, uint16_t(p.row << 8 | p.col));
}

// Only page 0 is shown; writes to other pages land in page 0's cells, since the
// program never uses them and nothing may be written outside the screen.
void PutCell(Machine& m, int row, int col, uint8_t ch, uint8_t attr) {
  uint32_t a = kTextLinear + uint32_t(row * kColumns + col) * 2;
  m.mem.Write8(a, ch);
  m.mem.Write8(a + 1, attr);
}

void PutChar(Machine& m, int row, int col, uint8_t ch) {
  m.mem.Write8(kTextLinear + uint32_t(row * kColumns + col) * 2, ch);
}

uint8_t GetAttr(Machine& m, int row, int col) {
  return m.mem.Read8(kTextLinear + uint32_t(row * kColumns + col) * 2 + 1);
}

// A cursor placed off the screen writes at the nearest cell on it.
CursorPos OnScreen(CursorPos p) {
  return {std::min<uint8_t>(p.row, kRows - 1), std::min<uint8_t>(p.col, kColumns - 1)};
}

// A line feed at the bottom row scrolls the screen up through interrupt 10h
// function 06h, so that whatever hooks the vector sees the scroll.
void LineFeed(Machine& m, CursorPos& p) {
  if (p.row < kRows - 1) {
    ++p.row;
    return;
  }
  Regs s;
  s.ax = 0x0601;
  s.bh(GetAttr(m, p.row, p.col));  // the new line takes the attribute at the cursor
  s.cx = 0;
  s.dx = uint16_t((kRows - 1) << 8 | (kColumns - 1));
  m.Int(0x10, s);
}

// One teletype step at the cursor of page 0; attr < 0 keeps the cell's attribute.
void Teletype(Machine& m, CursorPos& p, uint8_t ch, int attr) {
  switch (ch) {
    case 7:
      ++bellCount;
      return;
    case 8:
      if (p.col > 0) --p.col;
      return;
    case 10:
      LineFeed(m, p);
      return;
    case 13:
      p.col = 0;
      return;
    default:
      if (attr < 0)
        PutChar(m, p.row, p.col, ch);
      else
        PutCell(m, p.row, p.col, ch, uint8_t(attr));
      if (++p.col >= kColumns) {
        p.col = 0;
        // The scroll may read the cursor: it must already be on the last cell.
        SetCursor(m, 0, p);
        LineFeed(m, p);
      }
  }
}

// --- the services, one function each ---

// Function 00h: mode AL; bit 7 set keeps the screen's contents.
void SetMode(Machine& m, uint8_t al) {
  uint8_t mode = al & 0x7F;
  // Only the 80-column text modes exist here; anything else gets mode 3.
  if (mode != 2 && mode != 3 && mode != 7) mode = 3;
  m.mem.Write8(kBdaMode, mode);
  m.mem.Write16(kBdaColumns, kColumns);
  m.mem.Write16(kBdaPageSize, 0x1000);
  m.mem.Write16(kBdaPageStart, 0);
  m.mem.Write8(kBdaActivePage, 0);
  m.mem.Write16(kBdaCrtcPort, mode == 7 ? 0x3B4 : 0x3D4);
  m.mem.Write8(kBdaLastRow, kRows - 1);
  for (int page = 0; page < 8; ++page) SetCursor(m, uint8_t(page), {0, 0});
  m.mem.Write16(kBdaCursorShape, mode == 7 ? kCursorMono : kCursorColour);
  if (!(al & 0x80))
    for (int row = 0; row < kRows; ++row)
      for (int col = 0; col < kColumns; ++col) PutCell(m, row, col, ' ', 0x07);
}

// Function 03h: page BH's cursor in DH/DL, the cursor shape in CX.
void ReadCursor(Machine& m, Regs& r) {
  CursorPos p = GetCursor(m, r.bh());
  r.dh(p.row);
  r.dl(p.col);
  r.cx = m.mem.Read16(kBdaCursorShape);
}

// Functions 06h (up) and 07h (down): scroll a window by n lines, n 0 clears it.
void Scroll(Machine& m, bool up, Regs& r) {
  int top = r.ch(), left = r.cl(), bottom = r.dh(), right = r.dl();
  bottom = std::min(bottom, kRows - 1);
  right = std::min(right, kColumns - 1);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  int n = r.al();
  if (n == 0 || n > height) n = height;
  uint8_t fill = r.bh();
  for (int i = 0; i < height; ++i) {
    int row = up ? top + i : bottom - i;
    int from = up ? row + n : row - n;
    bool moved = up ? from <= bottom : from >= top;
    for (int col = left; col <= right; ++col) {
      if (moved) {
        uint32_t src = kTextLinear + uint32_t(from * kColumns + col) * 2;
        PutCell(m, row, col, m.mem.Read8(src), m.mem.Read8(src + 1));
      } else {
        PutCell(m, row, col, ' ', fill);
      }
    }
  }
}

// Function 08h: the character (AL) and attribute (AH) at page BH's cursor; off the
// screen, a blank of attribute 07h.
void ReadCell(Machine& m, Regs& r) {
  CursorPos p = GetCursor(m, r.bh());
  if (p.row < kRows && p.col < kColumns) {
    uint32_t a = kTextLinear + uint32_t(p.row * kColumns + p.col) * 2;
    r.al(m.mem.Read8(a));
    r.ah(m.mem.Read8(a + 1));
  } else {
    r.ax = 0x0720;
  }
}

// Functions 09h and 0Ah: the character CX times from the cursor, without moving it;
// a count that runs past the end of the screen stops there, and a cursor off the
// screen writes nothing.
void WriteRepeated(Machine& m, Regs& r, bool withAttr) {
  CursorPos p = GetCursor(m, r.bh());
  if (p.row >= kRows || p.col >= kColumns) return;
  int index = p.row * kColumns + p.col;
  for (uint32_t i = 0; i < r.cx && index < kRows * kColumns; ++i, ++index) {
    if (withAttr)
      PutCell(m, index / kColumns, index % kColumns, r.al(), r.bl());
    else
      PutChar(m, index / kColumns, index % kColumns, r.al());
  }
}

// Function 0Eh: AL as a teletype at page 0's cursor.
void TeletypeCall(Machine& m, Regs& r) {
  CursorPos p = OnScreen(GetCursor(m, 0));
  Teletype(m, p, r.al(), -1);
  SetCursor(m, 0, p);
}

// Function 0Fh: the mode in AL, the columns in AH, the active page in BH.
void ReadMode(Machine& m, Regs& r) {
  r.al(m.mem.Read8(kBdaMode));
  r.ah(kColumns);
  r.bh(0);
}

// Function 13h: write mode AL (bit 0 move the cursor, bit 1 attributes in the
// string), page BH, attribute BL, count CX, position DH/DL, string ES:BP.
void WriteString(Machine& m, Regs& r) {
  CursorPos saved = GetCursor(m, 0);
  CursorPos p = OnScreen({r.dh(), r.dl()});
  bool pairs = r.al() & 2;
  uint32_t src = FarPtr{r.es, r.bp}.Linear();
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint8_t ch = m.mem.Read8(src++);
    int attr = r.bl();
    if (pairs) attr = m.mem.Read8(src++);
    SetCursor(m, 0, p);
    Teletype(m, p, ch, attr);
  }
  SetCursor(m, 0, (r.al() & 1) ? p : saved);
}

void VideoBios(Machine& m, Regs& r) {
  switch (r.ah()) {
    case 0x00:  // AH=00h set the mode
      SetMode(m, r.al());
      break;
    case 0x01:  // AH=01h set the cursor shape
      m.mem.Write16(kBdaCursorShape, r.cx);
      break;
    case 0x02:  // AH=02h set the cursor position
      SetCursor(m, r.bh(), {r.dh(), r.dl()});
      break;
    case 0x03:  // AH=03h read the cursor position and shape
      ReadCursor(m, r);
      break;
    case 0x05:  // AH=05h select the page: only page 0 is shown
      break;
    case 0x06:  // AH=06h scroll up
    case 0x07:  // AH=07h scroll down
      Scroll(m, r.ah() == 0x06, r);
      break;
    case 0x08:  // AH=08h read the character and attribute at the cursor
      ReadCell(m, r);
      break;
    case 0x09:  // AH=09h write the character and attribute CX times
    case 0x0A:  // AH=0Ah write the character CX times
      WriteRepeated(m, r, r.ah() == 0x09);
      break;
    case 0x0E:  // AH=0Eh teletype output
      TeletypeCall(m, r);
      break;
    case 0x0F:  // AH=0Fh read the mode
      ReadMode(m, r);
      break;
    case 0x13:  // AH=13h write a string
      WriteString(m, r);
      break;
    default:
      break;
  }
}

}  // namespace

void InstallVideoBios(Machine& m) {
  video::bellCount = 0;
  SetMode(m, 3);
  m.HookVector(0x10, [&m](Regs& r) { VideoBios(m, r); }).Keep();
}

}  // namespace platform
