/*
 * Calls the emulated mouse driver through interrupt 33h and checks its answers, with the functions
 * in the mouse namespace playing the part of the hardware. SetPresent plugs a mouse in; the move
 * and button functions then change what the next poll, function 3, reports.
 */
#include "platform/core/machine.h"
#include "platform/devices/mouse_driver.h"
#include "support/machine_fixture.h"

using platform::Regs;
namespace mouse = platform::mouse;

namespace {

class MouseDriver : public testsupport::MachineTest {
 protected:
  Regs Call(uint16_t ax) { return IntWith(0x33, ax); }
};

TEST_F(MouseDriver, NoMouseAnswersTheResetWithZero) {
  EXPECT_EQ(Call(0).ax, 0);
}

TEST_F(MouseDriver, ResetShowHideAndPosition) {
  mouse::SetPresent(true);
  Regs r = Call(0);
  EXPECT_EQ(r.ax, 0xFFFF);
  EXPECT_EQ(r.bx, 2);
  EXPECT_FALSE(mouse::PointerVisible());  // hidden after a reset
  Call(1);
  EXPECT_TRUE(mouse::PointerVisible());
  Call(1);  // shows do not stack above visible
  Call(2);
  EXPECT_FALSE(mouse::PointerVisible());
  Call(2);
  Call(1);
  EXPECT_FALSE(mouse::PointerVisible());  // two hides need two shows
  Call(1);
  EXPECT_TRUE(mouse::PointerVisible());

  mouse::MoveToCell(5, 10);
  mouse::Press(mouse::kRightButton);
  r = Call(3);
  // Cells count from 1 and are 8 units wide and high: column 10 gives 9 * 8 = 72 and row 5 gives 4
  // * 8 = 32.
  EXPECT_EQ(r.cx, 72);
  EXPECT_EQ(r.dx, 32);
  EXPECT_EQ(r.bx, 2);
  mouse::MoveTo(9999, -5);  // clamped to the screen
  EXPECT_EQ(Call(3).cx, 639);
  EXPECT_EQ(Call(3).dx, 0);
}

TEST_F(MouseDriver, QuickClickBetweenTwoPollsIsReportedOnce) {
  mouse::SetPresent(true);
  Call(0);
  mouse::Press(mouse::kLeftButton);
  mouse::Release(mouse::kLeftButton);
  // The press is kept until a poll has reported it, though the button is already up.
  EXPECT_EQ(Call(3).bx, 1);
  EXPECT_EQ(Call(3).bx, 0);
}

}  // namespace
