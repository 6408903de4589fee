// The local mouse: the sysop's mouse through the mouse driver (interrupt 33h), turned
// into clicks on text cells with repeat pacing for a held button, a pointer that stays
// hidden until the mouse is first moved, and lists of hot regions (rectangles of screen
// cells that stand for keys).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ui {

// A click on a text cell: row and column absolute and 1-based; button 2 right, 1 otherwise.
struct MouseClick {
  uint16_t row = 0;
  uint16_t column = 0;
  uint8_t button = 0;
};

inline constexpr uint16_t kMaxHotRegions = 50;
inline constexpr size_t kHotRegionTextMax = 7;

struct HotRegion {
  uint16_t key = 0;     // the key value the region stands for
  std::string text;     // what the region answers with, at most 7 characters
  uint16_t top = 0, bottom = 0;  // rows, absolute, 1-based
  uint16_t left = 0, right = 0;  // columns, absolute, 1-based
};

struct HotRegionList {
  uint16_t count = 0;
  std::array<HotRegion, kMaxHotRegions> regions;
  bool open = false;  // the last BeginHotRegion added a region not yet ended
};

// The one mouse state.
extern bool mousePresent;          // the driver answered the reset
extern bool pointerWaitsForMove;   // shows and hides only count until the first move
extern uint16_t showCount;         // shows not yet matched by hides
extern uint32_t lastClickTicks;    // BIOS ticks when the last click was accepted
extern uint32_t repeatDelay;       // ticks before a held button clicks again
extern uint16_t repeatCount;       // clicks since the button went down

// Sets the mouse state to the starting state (no driver asked yet). Tests call it too.
void LocalMouseStart();

// At program start: no click pending, no repeat, MouseReset, and an exit step that
// resets the driver again when the program ends.
void MouseInit();
// Driver reset; remembers whether a driver is there and where the pointer was.
void MouseReset();
void MouseShow();
void MouseHide();
// Polls the driver: true when a button press (or a held button's repeat) makes a click.
// The click must be taken before the next poll.
bool MouseClickPending();
void TakeMouseClick(MouseClick& click);
// The pointer's cell, button 2 when the right button is down, else 1; without a
// driver the record is left unchanged.
void MouseState(MouseClick& click);

void ClearHotRegions(HotRegionList& list);
// Starts a region at the text cursor's absolute cell; nothing when the list is full.
void BeginHotRegion(HotRegionList& list, uint16_t key, std::string_view text);
// Ends the last region at the text cursor's absolute cell.
void EndHotRegion(HotRegionList& list);
// The key of the newest region holding the click's cell (edges included), 0 if none.
uint16_t FindHotRegion(const HotRegionList& list, const MouseClick& click);
// The text of the newest region with that key and a non-empty text; empty if none.
std::string HotRegionText(const HotRegionList& list, uint16_t key);
bool HasHotRegion(const HotRegionList& list, uint16_t key);

}  // namespace ui
