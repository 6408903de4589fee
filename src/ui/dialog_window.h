// RIPscrip dialog windows: a framed, bevelled rectangle with an optional title bar,
// drawn entirely with RIPscrip button commands (the body and the title bar are large
// empty buttons, so the terminal draws bevels, surface and title). The client rectangle
// is the room still free inside; drawing frames, rules and panels narrows it, and
// callers place their own contents in it. A window can save the screen under it and the
// terminal's mouse fields when it opens, and put both back when it is closed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/button_set.h"

namespace ui {

// The colours of one RIP_BUTTON_STYLE (RIPscrip palette 0 to 15).
struct ButtonColours {
  int16_t labelColour = 0;        // dfore
  int16_t labelShadowColour = 8;  // dback
  int16_t brightColour = 15;      // bright
  int16_t darkColour = 8;         // dark
  int16_t surfaceColour = 7;      // surface
  int16_t cornerColour = 7;       // corner_col
};

struct PixelRect {
  int16_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

class DialogWindow {
 public:
  // flags
  static constexpr uint32_t SaveScreen = 1;       // keep the screen under the window
  static constexpr uint32_t NoTitleRule = 2;      // no etched line under the title bar
  static constexpr uint32_t SaveMouseFields = 8;  // keep the terminal's mouse fields

  static constexpr size_t kTitleLength = 80;

  DialogWindow() = default;
  virtual ~DialogWindow() = default;
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  // Every field to its default. x -1 centres across the screen, y -1 down it (over
  // 339 rows: the bottom lines stay clear). Sends nothing.
  void Init(std::string_view title, int16_t x, int16_t y, int16_t width, int16_t height);
  void InitCentred(std::string_view title, int16_t width, int16_t height);

  // Virtual operations, in slot order.
  // Closes the window: screen and mouse fields back as saved; with freeStorage the
  // object itself is deleted (it must have been made with new).
  virtual void Done(bool freeStorage);
  virtual bool Execute();
  virtual void ExecuteStep();
  virtual void DrawContents();
  virtual void DrawTitle();
  // Draws the whole window; flushes only while saving the screen.
  virtual void Open();

  void ShrinkClient(int16_t left, int16_t top, int16_t right, int16_t bottom);
  // A bevelled panel from (x0, y0) to (x1, y1) exclusive, relative to the client.
  void DrawPanel(uint32_t styleFlags, int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                 uint8_t surfaceColour);
  void DrawSunkenPanel(int16_t x0, int16_t y0, int16_t x1, int16_t y1,
                       uint8_t surfaceColour);
  // A sunken panel over the client, which then shrinks to the inside of it; flushes.
  void InsetClient();
  void InsetClient(uint8_t surfaceColour);
  // A dark line with a bright one beside it (right of a vertical line, else below).
  void DrawEtchedLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
  // RIP_BEGIN_TEXT over the client rectangle.
  void BeginClientText();
  // Pixel position of a text column or row (from 1) at 8 pixels a character.
  int16_t ColumnX(uint8_t column) const;
  int16_t RowY(uint8_t row) const;

  std::string title;  // at most 80 characters; empty: no title bar
  uint32_t flags = 0;
  uint8_t bevel = 4;
  uint32_t titleStyleFlags = 0x2100;
  uint16_t titleFlags2 = 0;
  uint32_t bodyStyleFlags = 0x300;
  uint16_t bodyFlags2 = 4;
  ButtonColours titleColours;
  ButtonColours bodyColours;
  int16_t titleFont = 0;
  int16_t bodyFont = 0;
  PixelRect frame;
  PixelRect client;
};

// A centred message window: title, one line of message, the buttons of the set in a row
// under it (the set is drawn, so it comes back empty); ends the scene. The window stays
// open: the caller waits for the answer, then calls window.Done(false). Title and
// message go out as given: outside text must go through rip::RipOutsideText first.
void ShowButtonDialog(DialogWindow& window, ButtonSet& buttons, std::string_view title,
                      std::string_view message);
// The same with the standard buttons named by letters (ButtonSet::AddStandardButtons).
void ShowStandardDialog(DialogWindow& window, std::string_view letters,
                        std::string_view title, std::string_view message);

}  // namespace ui
