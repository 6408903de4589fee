// Framed text windows and screen saves on the local console. All drawing goes through
// the console text layer, so the console hooks mirror it to an ANSI caller.
#include "ui/text_window.h"

#include <algorithm>

#include "platform/bios/video_bios.h"
#include "platform/core/machine.h"
#include "platform/core/regs.h"

namespace ui {

namespace console = platform::console;
using console::Cell;

ItemList windowSaveStack;

namespace {

// A program that ends from inside a window (a caller who hangs up during a prompt) leaves
// the window's save on the stack: it goes with the stack when the program ends.
struct SavesFreedAtEnd {
  ~SavesFreedAtEnd() { FreeScreenSaves(windowSaveStack); }
} savesFreedAtEnd;

// Indexed by double vertical * 2 + double horizontal.
constexpr uint8_t kBoxSets[4][11] = {
    {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4, 0xC3, 0xB4, 0xC2, 0xC1, 0xC5},  // single
    {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD, 0xC6, 0xB5, 0xD1, 0xCF, 0xD8},  // double horizontal
    {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4, 0xC7, 0xB6, 0xD2, 0xD0, 0xD7},  // double vertical
    {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD, 0xCC, 0xB9, 0xCB, 0xCA, 0xCE},  // double
};

constexpr uint8_t kShadowAttribute = 0x08;  // dark grey on black
constexpr int kSmallestWindow = 3;  // columns and rows, frame included

bool OnScreen(int col, int row) {
  return col >= 1 && row >= 1 && col <= platform::video::kColumns &&
         row <= platform::video::kRows;
}

void SetColours(uint8_t colour, uint8_t background) {
  console::TextColor(colour);
  console::TextBackground(background);
}

void FreeSave(ScreenSave* save) {
  delete[] save->cells;
  delete save;
}

// The absolute screen cell of a save's cell (relative row and column).
int AbsCol(const ScreenSave& s, int col) { return s.originLeft + col - 1; }
int AbsRow(const ScreenSave& s, int row) { return s.originTop + row - 1; }

}  // namespace

// --- BoxChars ---

void BoxChars::Init(bool doubleVert, bool doubleHoriz) {
  doubleVertical = doubleVert;
  doubleHorizontal = doubleHoriz;
  set = kBoxSets[(doubleVert ? 2 : 0) + (doubleHoriz ? 1 : 0)];
}

uint8_t BoxChars::Char(uint8_t index) const {
  if (!set || index > kBoxCross) return ' ';
  return set[index];
}

// --- screen saves ---

void TextWindowStart() { FreeScreenSaves(windowSaveStack); }

void FreeScreenSaves(ItemList& stack) {
  while (!stack.IsEmpty()) FreeSave(static_cast<ScreenSave*>(stack.Pop()));
}

void SaveScreenRect(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                    ItemList& stack) {
  auto* save = new ScreenSave;
  console::WindowRect w = console::GetWindow();
  save->top = top;
  save->left = left;
  save->bottom = std::max(top, bottom);
  save->right = std::max(left, right);
  save->originLeft = w.left;
  save->originTop = w.top;
  save->cursorX = uint16_t(console::WhereX());
  save->cursorY = uint16_t(console::WhereY());
  save->cursorCell = console::ReadCell();
  int screenX = console::ScreenX(), screenY = console::ScreenY();
  size_t n = size_t(save->bottom - save->top + 1) * size_t(save->right - save->left + 1);
  save->cells = new Cell[n];
  Cell* cell = save->cells;
  for (int row = save->top; row <= save->bottom; ++row)
    for (int col = save->left; col <= save->right; ++col, ++cell) {
      int x = AbsCol(*save, col), y = AbsRow(*save, row);
      if (!OnScreen(x, y)) continue;  // nothing there to keep
      console::GotoScreen(x, y);
      *cell = console::ReadCell();
    }
  console::GotoScreen(screenX, screenY);
  stack.Push(save);
}

void RestoreScreenRect(ItemList& stack) {
  if (stack.IsEmpty()) return;
  auto* save = static_cast<ScreenSave*>(stack.Pop());
  const Cell* cell = save->cells;
  for (int row = save->top; row <= save->bottom; ++row)
    for (int col = save->left; col <= save->right; ++col, ++cell) {
      int x = AbsCol(*save, col), y = AbsRow(*save, row);
      if (!OnScreen(x, y)) continue;
      console::GotoScreen(x, y);
      console::WriteCell(*cell);
    }
  int x = AbsCol(*save, save->cursorX), y = AbsRow(*save, save->cursorY);
  if (OnScreen(x, y)) {
    console::GotoScreen(x, y);
    console::WriteCell(save->cursorCell);
  }
  FreeSave(save);
}

void RedrawChangedCells(ItemList& stack) {
  if (stack.Count() < 2) return;
  auto* newer = static_cast<ScreenSave*>(stack.Pop());
  auto* older = static_cast<ScreenSave*>(stack.Pop());
  // Saves of different places share no cells to compare: the newer is written whole.
  bool sameRect = newer->top == older->top && newer->left == older->left &&
                  newer->bottom == older->bottom && newer->right == older->right &&
                  newer->originLeft == older->originLeft &&
                  newer->originTop == older->originTop;
  bool wrote = false;
  const Cell* now = newer->cells;
  const Cell* before = older->cells;
  for (int row = newer->top; row <= newer->bottom; ++row)
    for (int col = newer->left; col <= newer->right; ++col, ++now, ++before) {
      if (sameRect && *now == *before) continue;
      int x = AbsCol(*newer, col), y = AbsRow(*newer, row);
      if (!OnScreen(x, y)) continue;
      console::GotoScreen(x, y);
      console::WriteCell(*now);
      wrote = true;
    }
  // The cursor goes back where the drawing left it.
  if (wrote) console::GotoScreen(AbsCol(*newer, newer->cursorX), AbsRow(*newer, newer->cursorY));
  FreeSave(newer);
  FreeSave(older);
}

void HideCursor() {
  platform::Regs r;
  r.ah(0x01);
  r.cx = 0x2020;
  platform::machine().Int(0x10, r);
}

void ShowCursor() {
  platform::Regs r;
  r.ah(0x0F);
  platform::machine().Int(0x10, r);
  bool mono = r.al() == 7;
  r = platform::Regs{};
  r.ah(0x01);
  r.cx = mono ? platform::video::kCursorMono : platform::video::kCursorColour;
  platform::machine().Int(0x10, r);
}

// --- TextWindow ---

void TextWindow::Init(int16_t x, int16_t y, int16_t width, int16_t height,
                      std::string_view titleText, uint8_t align, uint32_t colours,
                      uint8_t hStyle, uint8_t vStyle, bool hide) {
  savedCursorX = uint8_t(console::WhereX());
  savedCursorY = uint8_t(console::WhereY());
  savedAttribute = console::TextAttr();
  savedWindow = console::GetWindow();
  title = std::string(titleText.substr(0, 255));
  titleAlign = align;
  innerColour = uint8_t(colours);
  innerBackground = uint8_t(colours >> 8);
  frameColour = uint8_t(colours >> 16);
  frameBackground = uint8_t(colours >> 24);
  horizontalStyle = hStyle;
  verticalStyle = vStyle;
  hideCursor = hide;
  boxChars.Init(verticalStyle != 1, horizontalStyle != 1);

  if (hideCursor) HideCursor();

  // Placement inside the current window; the divisions truncate toward zero.
  int areaWidth = savedWindow.right - savedWindow.left + 1;
  int areaHeight = savedWindow.bottom - savedWindow.top + 1;
  // A window larger than the area it opens in is cut to fit, and one that would stick
  // out is moved in, so nothing is drawn off the screen. The smallest window is a frame
  // round one cell: with less there is no inside to select, and clearing it or writing
  // to it would land on the frame.
  int w = std::min<int>(std::max<int>(width, kSmallestWindow), areaWidth);
  int h = std::min<int>(std::max<int>(height, kSmallestWindow), areaHeight);
  int l = x == -1 ? (areaWidth - w) / 2 : x;
  int t = y == -1 ? (areaHeight - h) / 2 : y;
  if (t == 0 && y == -1) t = 1;
  l = std::max(1, std::min(l, areaWidth - w + 1));
  t = std::max(1, std::min(t, areaHeight - h + 1));
  left = uint8_t(l);
  top = uint8_t(t);
  right = uint8_t(l + w - 1);
  bottom = uint8_t(t + h - 1);

  SaveScreenRect(top, left, uint16_t(bottom + 1), uint16_t(right + 2), windowSaveStack);

  // The shadow: two columns down the right side, one row along the bottom.
  auto shade = [&](int col, int row) {
    int sx = savedWindow.left + col - 1, sy = savedWindow.top + row - 1;
    if (!OnScreen(sx, sy)) return;
    console::GotoScreen(sx, sy);
    Cell c = console::ReadCell();
    c.attr = kShadowAttribute;
    console::WriteCell(c);
  };
  for (int row = top + 1; row <= bottom; ++row) {
    shade(right + 1, row);
    shade(right + 2, row);
  }
  for (int col = left + 2; col <= right + 2; ++col) shade(col, bottom + 1);

  SelectOuter();
  SetColours(frameColour, frameBackground);
  console::ClrScr();
  SelectInner();
  SetColours(innerColour, innerBackground);
  console::ClrScr();
  DrawFrame();
}

void TextWindow::Done(bool freeStorage) {
  console::SetWindow(savedWindow.left, savedWindow.top, savedWindow.right, savedWindow.bottom);
  RestoreScreenRect(windowSaveStack);
  console::SetTextAttr(savedAttribute);
  console::GotoXY(savedCursorX, savedCursorY);
  if (hideCursor) ShowCursor();
  if (freeStorage) delete this;
}

uint8_t TextWindow::InnerWidth() const {
  return right > left ? uint8_t(right - left - 1) : 0;
}

uint8_t TextWindow::InnerHeight() const {
  return bottom > top ? uint8_t(bottom - top - 1) : 0;
}

void TextWindow::SelectOuter() {
  console::SetWindow(savedWindow.left + left - 1, savedWindow.top + top - 1,
                     savedWindow.left + right - 1, savedWindow.top + bottom - 1);
  console::GotoXY(1, 1);
}

void TextWindow::SelectInner() {
  console::SetWindow(savedWindow.left + left, savedWindow.top + top,
                     savedWindow.left + right - 2, savedWindow.top + bottom - 2);
  console::GotoXY(1, 1);
}

void TextWindow::DrawFrame() {
  int innerWidth = InnerWidth();
  if (int(title.size()) > innerWidth - 4) title.resize(size_t(std::max(0, innerWidth - 4)));
  SelectOuter();
  SetColours(frameColour, frameBackground);
  int width = right - left + 1, height = bottom - top + 1;
  // The window's last cell is written without the advance that would scroll it.
  auto put = [&](int col, int row, uint8_t index) {
    console::GotoXY(col, row);
    if (col == width && row == height)
      console::WriteCell({boxChars.Char(index), console::TextAttr()});
    else
      console::WriteChar(boxChars.Char(index));
  };
  if (verticalStyle != 0) {
    for (int row = 1; row <= height; ++row) {
      bool edge = row == 1 || row == height;
      uint8_t first = row == 1 ? kBoxTopLeft : row == height ? kBoxBottomLeft : kBoxVertical;
      uint8_t last = row == 1 ? kBoxTopRight : row == height ? kBoxBottomRight : kBoxVertical;
      put(1, row, first);
      if (edge)
        for (int col = 2; col < width; ++col) put(col, row, kBoxHorizontal);
      put(width, row, last);
    }
  }
  if (!title.empty()) {
    int len = int(title.size());
    int col = titleAlign == 0 ? 3
              : titleAlign == 1 ? (innerWidth - len) / 2 + 1
                                : innerWidth - len - 1;
    console::GotoXY(col, 1);
    console::Write(" ");
    console::Write(title);
    console::Write(" ");
    if (verticalStyle == 0) console::ClrEol();
  }
  SelectInner();
  SetColours(innerColour, innerBackground);
}

void TextWindow::DrawDivider(uint8_t row, uint8_t style) {
  if (row < 1 || row > InnerHeight()) return;  // only across the inside
  BoxChars chars;
  chars.Init(boxChars.doubleVertical, style != 1);
  SelectOuter();
  SetColours(frameColour, frameBackground);
  console::GotoXY(1, row + 1);
  console::WriteChar(chars.Char(kBoxLeftTee));
  while (console::WhereX() < InnerWidth() + 2) console::WriteChar(chars.Char(kBoxHorizontal));
  console::WriteChar(chars.Char(kBoxRightTee));
  SelectInner();
  SetColours(innerColour, innerBackground);
}

}  // namespace ui
