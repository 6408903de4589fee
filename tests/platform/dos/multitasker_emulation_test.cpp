/*
 * Issues the interrupts a program uses to detect a multitasker and to give up its time slice, and
 * checks the answers against the machine's tick count. Int loads the registers and returns them as
 * the call left them. The chosen multitasker is global state, which a machine reset puts back to
 * kNone.
 */
#include "platform/dos/dos.h"
#include "platform/dos/multitasker_emulation.h"
#include "support/machine_fixture.h"

using platform::EmulatedMultitasker;
using platform::Regs;

namespace {

class MultitaskerEmulation : public testsupport::MachineTest {
 protected:
  Regs Int(uint8_t n, uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.dx = dx;
    m.Int(n, r);
    return r;
  }
};

TEST_F(MultitaskerEmulation, PlainDosAnswersNoDetectionAndOnlyInt28Idles) {
  uint32_t ticks = m.Ticks();
  EXPECT_EQ(Int(0x2F, 0x1680).al(), 0x80);  // nobody releases
  EXPECT_EQ(m.Ticks(), ticks);
  EXPECT_EQ(Int(0x2F, 0x1600).al(), 0x00);
  EXPECT_EQ(Int(0x2F, 0x4680).ax, 0x4680);
  EXPECT_EQ(Int(0x21, 0x2B01, 0x4445, 0x5351).al(), 0xFF);  // an invalid date
  EXPECT_EQ(Int(0x21, 0xE400).al(), 0x00);
  EXPECT_EQ(Int(0x21, 0x3000).al(), 6);
  Int(0x28, 0);
  EXPECT_EQ(m.Ticks(), ticks + 1);
  EXPECT_EQ(platform::multitaskerEmulation.releases, 0u);
}

TEST_F(MultitaskerEmulation, ChoiceLastsUntilReset) {
  platform::SetMultitasker(EmulatedMultitasker::kOs2);
  EXPECT_EQ(Int(0x21, 0x3000).al(), 20);
  m.Reset();
  EXPECT_EQ(platform::multitaskerEmulation.kind, EmulatedMultitasker::kNone);
  EXPECT_EQ(Int(0x21, 0x3000).al(), 6);
}

TEST_F(MultitaskerEmulation, ReleasesIdleAndLeaveOtherCallsToDos) {
  platform::SetMultitasker(EmulatedMultitasker::kDesqview);
  uint32_t ticks = m.Ticks();
  // DESQview's own call to give up a time slice; here it moves the clock by one tick.
  Int(0x15, 0x1000);
  EXPECT_EQ(m.Ticks(), ticks + 1);
  // Calls it does not take still reach DOS.
  Regs r = Int(0x21, 0x2B00, 1996, 0x021D);
  // DX=021Dh is month 2, day 1Dh = 29, valid because 1996 is a leap year.
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(m.dosDate.month, 2);
  EXPECT_EQ(m.dosDate.day, 29);

  platform::SetMultitasker(EmulatedMultitasker::kDoubleDos);
  ticks = m.Ticks();
  Int(0x21, 0xEE03);  // give away three ticks
  EXPECT_EQ(m.Ticks(), ticks + 3);
  // Three, not four: the DESQview release above is not in this count.
  EXPECT_EQ(platform::multitaskerEmulation.releases, 3u);
}

}  // namespace
