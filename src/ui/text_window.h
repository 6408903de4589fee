// Framed text windows on the local console, with a drop shadow and a title in the top
// edge, and the screen-save stack they put the covered cells on. The same save
// operations let the door find and rewrite only the cells a piece of drawing changed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/bios/console.h"
#include "ui/item_list.h"

namespace ui {

// Box-drawing characters of code page 437, indexed by BoxCharIndex.
enum BoxCharIndex : uint8_t {
  kBoxTopLeft = 0,
  kBoxTopRight = 1,
  kBoxBottomLeft = 2,
  kBoxBottomRight = 3,
  kBoxVertical = 4,
  kBoxHorizontal = 5,
  kBoxLeftTee = 6,
  kBoxRightTee = 7,
  kBoxTopTee = 8,
  kBoxBottomTee = 9,
  kBoxCross = 10,
};

struct BoxChars {
  uint8_t doubleVertical = 0;
  uint8_t doubleHorizontal = 0;
  const uint8_t* set = nullptr;  // eleven characters

  void Init(bool doubleVertical, bool doubleHorizontal);
  uint8_t Char(uint8_t index) const;  // a space for an index out of range
};

// The cells of a screen rectangle and the cursor, saved on a stack.
struct ScreenSave {
  uint16_t top = 0, left = 0, bottom = 0, right = 0;  // relative to the window then current
  uint16_t cursorX = 0, cursorY = 0;                  // relative to the window then current
  // Where that window stood on the screen, so the cells go back where they came from
  // even when another window is current by then.
  uint8_t originLeft = 1, originTop = 1;
  platform::console::Cell cursorCell;
  platform::console::Cell* cells = nullptr;  // row by row from the top
};

// The stack text windows save onto.
extern ItemList windowSaveStack;

// Empties windowSaveStack, freeing its saves. Tests call it too.
void TextWindowStart();
// Frees the saves a stack still holds.
void FreeScreenSaves(ItemList& stack);

// Rectangles are relative to the current text window; cells off the screen are
// neither read nor written.
void SaveScreenRect(uint16_t top, uint16_t left, uint16_t bottom, uint16_t right,
                    ItemList& stack);
// Pops the newest save and writes it back; an empty stack does nothing.
void RestoreScreenRect(ItemList& stack);
// Pops the two newest saves (the newer first) and rewrites the cells of the newer one
// that differ from the older; with fewer than two saves nothing is written.
void RedrawChangedCells(ItemList& stack);
void ShowCursor();
void HideCursor();

// The colours as one 32-bit value, lowest byte first.
inline constexpr uint32_t WindowColours(uint8_t innerColour, uint8_t innerBackground,
                                        uint8_t frameColour, uint8_t frameBackground) {
  return uint32_t(innerColour) | uint32_t(innerBackground) << 8 |
         uint32_t(frameColour) << 16 | uint32_t(frameBackground) << 24;
}

class TextWindow {
 public:
  // Opens the window: x or y -1 centres it in the current text window. It is at least
  // 3 by 3 (a frame round one cell) and no larger than that window.
  void Init(int16_t x, int16_t y, int16_t width, int16_t height, std::string_view title,
            uint8_t titleAlign, uint32_t colours, uint8_t horizontalStyle,
            uint8_t verticalStyle, bool hideCursor);
  // Closes the window: puts back the screen, the text window, colour and cursor;
  // with freeStorage the object itself is deleted (it must have been made with new).
  void Done(bool freeStorage = false);

  uint8_t InnerWidth() const;
  uint8_t InnerHeight() const;
  void SelectOuter();
  void SelectInner();
  void DrawDivider(uint8_t row, uint8_t style);

  uint8_t left = 0, top = 0, right = 0, bottom = 0;
  bool hideCursor = false;
  uint8_t savedCursorX = 0, savedCursorY = 0;
  uint8_t savedAttribute = 0;
  platform::console::WindowRect savedWindow;
  uint8_t horizontalStyle = 1;
  uint8_t verticalStyle = 1;
  BoxChars boxChars;
  std::string title;
  uint8_t titleAlign = 0;
  uint8_t innerColour = 0, innerBackground = 0, frameColour = 0, frameBackground = 0;

 private:
  void DrawFrame();
};

}  // namespace ui
