// The mouse driver's device side, for the terminal and tests: whether a mouse is
// there, where the pointer is (in the driver's pixels: 8 per text cell, x 0 to 639,
// y 0 to 199) and which buttons are down. Interrupt 33h reads it.
#pragma once
#include <cstdint>

namespace platform::mouse {

inline constexpr uint16_t kLeftButton = 1;
inline constexpr uint16_t kRightButton = 2;
inline constexpr int kMaxX = 639;
inline constexpr int kMaxY = 199;

// No mouse until a device says so (a terminal that reports its mouse, or a test).
void SetPresent(bool present);
bool Present();

// The machine without a mouse driver (GLINTFIELD_MOUSE=none), until the next Reset:
// interrupt 33h points nowhere, as on a PC where none was loaded, and no device can
// make a mouse present; the terminal keeps its mouse to itself.
void LeaveOutDriver();
bool DriverLoaded();

void MoveTo(int x, int y);  // clamped to the screen
void MoveToCell(int row, int col);  // 1-based text cell, the pointer at its top-left pixel
// A press released again before the driver's function 3 looked is reported once.
void SetButtons(uint16_t mask);
void Press(uint16_t button);
void Release(uint16_t button);

int X();
int Y();
uint16_t Buttons();
// The driver's pointer is shown (function 1 as often as function 2, and after a reset
// one more function 1).
bool PointerVisible();

}  // namespace platform::mouse
