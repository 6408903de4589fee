// The local mouse over the mouse driver (interrupt 33h).
#include "ui/local_mouse.h"

#include <algorithm>

#include "platform/bios/console.h"
#include "platform/core/machine.h"

namespace ui {

// Everything below down to the click record is one shared state: MouseReset decides whether a
// driver is there, MouseClickPending advances the pacing and fills the click, and TakeMouseClick
// hands it over.
bool mousePresent = false;
bool pointerWaitsForMove = true;
uint16_t showCount = 0;
uint32_t lastClickTicks = 0;
uint32_t repeatDelay = 0;
uint16_t repeatCount = 0;

namespace {

uint16_t resetX = 0, resetY = 0;
bool clickPending = false;
MouseClick click;

constexpr uint32_t kFirstRepeatTicks = 12;  // about two thirds of a second
constexpr uint32_t kNextRepeatTicks = 1;    // then about 18 a second

struct DriverState {
  uint16_t x, y, buttons;
};

platform::Regs Driver(uint16_t function) {
  platform::Regs r;
  r.ax = function;
  platform::machine().Int(0x33, r);
  return r;
}

// Driver function 3 leaves the buttons in BX and the pixel position in CX and DX.
DriverState Position() {
  platform::Regs r = Driver(3);
  return {r.cx, r.dx, r.bx};
}

// The text cursor's cell on the screen, whatever window is current.
void CursorCell(uint16_t& row, uint16_t& col) {
  row = uint16_t(platform::console::ScreenY());
  col = uint16_t(platform::console::ScreenX());
}

}  // namespace

void LocalMouseStart() {
  mousePresent = false;
  pointerWaitsForMove = true;
  showCount = 0;
  lastClickTicks = 0;
  repeatDelay = 0;
  repeatCount = 0;
  resetX = resetY = 0;
  clickPending = false;
  click = MouseClick{};
}

void MouseInit() {
  clickPending = false;
  repeatDelay = 0;
  repeatCount = 0;
  lastClickTicks = platform::machine().Ticks();
  MouseReset();
  // Resetting the driver at the end also hides the pointer.
  platform::machine().AddExitStep([] { MouseReset(); });
}

void MouseReset() {
  platform::Regs r = Driver(0);
  // Function 0 leaves AX at zero when no driver answers; the other calls to the driver depend on
  // this flag.
  mousePresent = r.ax != 0;
  if (mousePresent) {
    // The position after the reset is the baseline against which MouseClickPending detects the
    // first move.
    DriverState s = Position();
    resetX = s.x;
    resetY = s.y;
  }
}

void MouseShow() {
  if (mousePresent && !pointerWaitsForMove) Driver(1);
  // Counted even when the driver is not called, so the first move can replay the shows still
  // outstanding.
  ++showCount;
}

void MouseHide() {
  if (mousePresent && !pointerWaitsForMove) Driver(2);
  // Stopping at zero keeps the unsigned count from wrapping to 65535, which would make the replay
  // loop run that often.
  if (showCount > 0) --showCount;
}

bool MouseClickPending() {
  if (!mousePresent) return clickPending;
  uint32_t now = platform::machine().Ticks();
  // Signed: across midnight the count restarts and a negative span counts as enough.
  int32_t elapsed = int32_t(now - lastClickTicks);
  DriverState s = Position();
  bool down = (s.buttons & 3) != 0;
  // Each poll overwrites the flag, so a click not taken before the next poll is lost.
  clickPending = down;
  if (pointerWaitsForMove && (s.x != resetX || s.y != resetY)) {
    pointerWaitsForMove = false;
    for (uint16_t i = 0; i < showCount; ++i) Driver(1);
  }
  if (down) {
    // A fresh press finds a delay of 0 and clicks at once. Pressed at tick 100 and held, it clicks
    // at 100, stays quiet through 111, clicks at 112 and then once per tick if polled that often.
    if (elapsed >= 0 && uint32_t(elapsed) < repeatDelay) {
      clickPending = false;
    } else {
      repeatDelay = repeatCount == 0 ? kFirstRepeatTicks : kNextRepeatTicks;
      ++repeatCount;
      lastClickTicks = now;
    }
  } else {
    // Release clears the pacing, so the next press clicks without waiting.
    repeatDelay = 0;
    repeatCount = 0;
  }
  if (clickPending) {
    // Pixels become 1-based cells of 8 by 8: x 0 to 7 gives column 1, x 639 gives column 80.
    click.row = uint16_t(s.y / 8 + 1);
    click.column = uint16_t(s.x / 8 + 1);
    click.button = (s.buttons & 2) ? 2 : 1;
  }
  return clickPending;
}

void TakeMouseClick(MouseClick& out) {
  out = click;
  clickPending = false;
}

void MouseState(MouseClick& out) {
  if (!mousePresent) return;
  DriverState s = Position();
  out.row = uint16_t(s.y / 8 + 1);
  out.column = uint16_t(s.x / 8 + 1);
  out.button = (s.buttons & 2) ? 2 : 1;
}

// --- hot regions ---

void ClearHotRegions(HotRegionList& list) {
  list.count = 0;
  list.open = false;
}

void BeginHotRegion(HotRegionList& list, uint16_t key, std::string_view text) {
  // Cleared before the full check, so the matching EndHotRegion cannot move the corner of the last
  // stored region.
  list.open = false;
  if (list.count >= kMaxHotRegions) return;
  HotRegion& r = list.regions[list.count++];
  r.key = key;
  r.text = std::string(text.substr(0, kHotRegionTextMax));
  CursorCell(r.top, r.left);
  r.bottom = r.top;
  r.right = r.left;
  list.open = true;
}

void EndHotRegion(HotRegionList& list) {
  // A begin that found the list full added nothing, and nothing is to be ended.
  if (!list.open || list.count == 0) return;
  list.open = false;
  HotRegion& r = list.regions[list.count - 1];
  CursorCell(r.bottom, r.right);
  // Rows and columns are ordered separately: from row 5, column 10 to row 6, column 3 becomes rows
  // 5 to 6, columns 3 to 10.
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
}

uint16_t FindHotRegion(const HotRegionList& list, const MouseClick& c) {
  for (int i = std::min<int>(list.count, kMaxHotRegions) - 1; i >= 0; --i) {
    const HotRegion& r = list.regions[i];
    // Key 0 is passed over because 0 is the answer for no hit.
    if (r.key != 0 && c.row >= r.top && c.row <= r.bottom && c.column >= r.left &&
        c.column <= r.right)
      return r.key;
  }
  return 0;
}

std::string HotRegionText(const HotRegionList& list, uint16_t key) {
  for (int i = std::min<int>(list.count, kMaxHotRegions) - 1; i >= 0; --i) {
    const HotRegion& r = list.regions[i];
    // A newer region without text does not hide an older one with the same key.
    if (r.key == key && !r.text.empty()) return r.text;
  }
  return {};
}

bool HasHotRegion(const HotRegionList& list, uint16_t key) {
  for (int i = 0; i < std::min<int>(list.count, kMaxHotRegions); ++i)
    if (list.regions[i].key == key) return true;
  return false;
}

}  // namespace ui
