// Interrupt 33h: the mouse driver's functions 0 to 3 over the device state in
// platform::mouse. In the 80 x 25 text mode a cell is 8 x 8 of the driver's pixels.
// Without a mouse the driver answers the reset with AX 0, as when none is loaded.
#include <algorithm>

#include "platform/core/machine.h"
#include "platform/devices/mouse_driver.h"

namespace platform {

namespace mouse {

namespace {
struct MouseDevice {
  bool present = false;
  int x = 0, y = 0;
  uint16_t buttons = 0;
  // Presses not yet seen by function 3: a click pressed and released between two
  // polls is still reported once, as down.
  uint16_t unseenPresses = 0;
  int pointerLevel = -1;  // shown at 0; the driver's internal cursor flag
};
MouseDevice device;
bool driverLoaded = true;
}  // namespace

void SetPresent(bool present) { device.present = present && driverLoaded; }
bool Present() { return device.present; }

void LeaveOutDriver() {
  driverLoaded = false;
  device.present = false;
  machine().SetVector(0x33, FarPtr{0, 0});
}
bool DriverLoaded() { return driverLoaded; }

void MoveTo(int x, int y) {
  device.x = std::clamp(x, 0, kMaxX);
  device.y = std::clamp(y, 0, kMaxY);
}
void MoveToCell(int row, int col) { MoveTo((col - 1) * 8, (row - 1) * 8); }
void SetButtons(uint16_t mask) {
  device.unseenPresses |= mask & ~device.buttons & 3;
  device.buttons = mask & 3;
}
void Press(uint16_t button) { SetButtons(device.buttons | button); }
void Release(uint16_t button) { SetButtons(device.buttons & ~button); }

int X() { return device.x; }
int Y() { return device.y; }
uint16_t Buttons() { return device.buttons; }
bool PointerVisible() { return device.present && device.pointerLevel >= 0; }

namespace {

void MouseCall(Regs& r) {
  if (!device.present) return;  // as if no driver were there
  switch (r.ax) {
    case 0x0000:  // AX=0 reset: AX FFFFh present, BX buttons; pointer hidden, centred
      device.pointerLevel = -1;
      device.unseenPresses = 0;
      device.x = 320;
      device.y = 100;
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0001:  // AX=1 show pointer
      if (device.pointerLevel < 0) ++device.pointerLevel;
      break;
    case 0x0002:  // AX=2 hide pointer
      --device.pointerLevel;
      break;
    case 0x0003:  // AX=3 position and buttons: CX x, DX y, BX buttons
      r.bx = device.buttons | device.unseenPresses;
      device.unseenPresses = 0;
      r.cx = uint16_t(device.x);
      r.dx = uint16_t(device.y);
      break;
    default:
      break;
  }
}

}  // namespace

}  // namespace mouse

void InstallMouseDriver(Machine& m) {
  // A reset machine has no mouse until a device attaches one.
  mouse::device = {};
  mouse::driverLoaded = true;
  m.HookVector(0x33, [](Regs& r) { mouse::MouseCall(r); }).Keep();
}

}  // namespace platform
