/*
 * Exercises the emulated machine the way a DOS program reaches it: registers passed to software
 * interrupts, port reads and writes, and the vector table in low memory. Handlers are installed
 * with HookVector and triggered by Int, by port writes or by an IRQ line, and the tests then check
 * registers, counters or memory. A hook lasts as long as the object HookVector returned, so the
 * tests keep that object in a local. The clock is virtual, so time moves by Advance or Idle.
 */
#include <vector>

#include "platform/core/pic.h"
#include "support/machine_fixture.h"

using platform::FarPtr;
using platform::Regs;
using testsupport::At;

class MachineCore : public testsupport::MachineTest {};

TEST_F(MachineCore, UnhandledInterruptAndPortDoNothing) {
  Regs r;
  r.ax = 0x1234;
  m.Int(0x99, r);
  EXPECT_EQ(r.ax, 0x1234);
  EXPECT_EQ(m.In(0x3FF), 0xFF);
  m.Out(0x3FF, 1);
}

TEST_F(MachineCore, VectorHookedChainedThroughSpareVectorAndRestored) {
  std::vector<std::string> calls;
  auto original = m.HookVector(0x60, [&](Regs& r) {
    calls.push_back("original");
    r.bx = 7;
  });
  FarPtr originalAt = m.GetVector(0x60);
  // A hook moves the old handler to a spare vector and chains to it there.
  FarPtr saved;
  {
    auto hook = m.HookVector(
        0x60,
        [&](Regs& r) {
          calls.push_back("hook");
          m.Int(0x61, r);
        },
        &saved);
    // The spare vector must be filled before interrupt 60h is raised, because the hook chains
    // through whatever 61h points at when it runs.
    m.SetVector(0x61, saved);
    Regs r;
    m.Int(0x60, r);
    EXPECT_EQ(r.bx, 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"hook", "original"}));
  }
  EXPECT_EQ(m.GetVector(0x60), originalAt);
  EXPECT_EQ(saved, originalAt);
  // The vector table lives in memory at 0000:0000.
  EXPECT_EQ(m.mem.Read16(0x60 * 4), originalAt.off);
  // An entry is four bytes, offset word first: vector 60h lies at 0x180 and its segment at 0x182.
  EXPECT_EQ(m.mem.Read16(0x60 * 4 + 2), originalAt.seg);
}

TEST_F(MachineCore, SignatureInAVectorIsJustAnAddress) {
  Regs r;
  r.ax = 0x2579;  // set vector 79h
  r.ds = 0;
  r.dx = 0x6376;
  m.Int(0x21, r);
  r.ax = 0x3579;
  m.Int(0x21, r);
  EXPECT_EQ(r.es, 0);
  EXPECT_EQ(r.bx, 0x6376);
  Regs call;
  m.Int(0x79, call);  // nothing is there: acts as an IRET
}

TEST_F(MachineCore, IrqDeliveredOnlyWhileEnabledUnmaskedAndAfterEoi) {
  int count = 0;
  auto hook = m.HookVector(0x0C, [&](Regs&) { ++count; });  // IRQ 4
  m.Out(0x21, m.In(0x21) | 0x10);                              // masked
  m.SetIrqLine(4, true);
  m.Pump();
  EXPECT_EQ(count, 0);

  m.Cli();
  m.Out(0x21, m.In(0x21) & ~0x10);  // unmasked, but interrupts disabled
  EXPECT_EQ(count, 0);
  // The edge that came while masked is still pending, so Sti alone delivers it, without a Pump.
  m.Sti();
  EXPECT_EQ(count, 1);

  // In service until EOI: a new edge waits.
  m.SetIrqLine(4, false);
  m.SetIrqLine(4, true);
  m.Pump();
  EXPECT_EQ(count, 1);
  m.Out(0x20, 0x64);  // specific EOI for level 4
  EXPECT_EQ(count, 2);
  m.Out(0x20, 0x20);
}

TEST_F(MachineCore, SlaveIrqGoesThroughItsVector) {
  int count = 0;
  auto hook = m.HookVector(0x70 + 3, [&](Regs&) { ++count; });  // IRQ 11
  m.Out(0xA1, m.In(0xA1) & ~0x08);
  m.SetIrqLine(11, true);
  m.Pump();
  EXPECT_EQ(count, 1);
  EXPECT_EQ(m.pic().slave.isr, 0x08);
  // The slave is cascaded into IRQ 2 of the master, and the handler sends no EOI, so both chips
  // still show their bit in service.
  EXPECT_EQ(m.pic().master.isr, 0x04);
}

TEST_F(MachineCore, ExitStepsRunNewestFirstWhateverEndsTheRun) {
  std::vector<int> order;
  int code = m.Run([&] {
    m.AddExitStep([&] { order.push_back(1); });
    m.AddExitStep([&] { order.push_back(2); });
    Regs r;
    r.ax = 0x4C03;
    m.Int(0x21, r);
    // Function 4Ch ends the run inside Int, so this is not reached.
    order.push_back(99);
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(m.Run([] {}), 0);
}

TEST_F(MachineCore, TickCountFollowsTheClockAndMidnightSetsTheFlag) {
  m.clock.SetVirtual(At(1995, 2, 28, 23, 59, 59));
  m.Reset();
  uint32_t before = m.mem.Read32(platform::kBdaTickCount);
  // A day is 0x1800B0 ticks at about 18.2 a second, so one second before midnight is some 18 short
  // of it.
  EXPECT_NEAR(before, 0x1800B0 - 18, 2);
  m.clock.Advance(2 * platform::kUsPerSecond);
  Regs r;  // int 1Ah 00h reports and clears the flag: DOS does not see the new day
  m.Int(0x1A, r);
  EXPECT_EQ(r.al(), 1);
  EXPECT_LT((uint32_t(r.cx) << 16 | r.dx), 40u);
  r.ax = 0x2A00;
  m.Int(0x21, r);
  EXPECT_EQ(r.dl(), 28);
}

TEST_F(MachineCore, DosSeesMidnightWhenNobodyReadTheFlag) {
  m.clock.SetVirtual(At(1996, 2, 28, 23, 59, 59));
  m.Reset();
  m.clock.Advance(2 * platform::kUsPerSecond);
  Regs r;
  r.ax = 0x2A00;
  m.Int(0x21, r);
  EXPECT_EQ(r.cx, 1996);
  EXPECT_EQ(r.dh(), 2);
  EXPECT_EQ(r.dl(), 29);
}

TEST_F(MachineCore, SettingTheDateMovesOnlyTheMachine) {
  Regs r;
  r.ah(0x2B);
  r.cx = 2001;
  r.dh(2);
  r.dl(29);  // not a leap year
  m.Int(0x21, r);
  EXPECT_EQ(r.al(), 0xFF);
  r.ah(0x2B);
  // CX and DH still hold 2001 and February from the refused call.
  r.dl(28);
  m.Int(0x21, r);
  EXPECT_EQ(r.al(), 0);
  r.ax = 0x2A00;
  m.Int(0x21, r);
  EXPECT_EQ(r.cx, 2001);
}

TEST_F(MachineCore, IdleMovesTheVirtualClockOneTick) {
  uint32_t t0 = m.Ticks();
  m.Idle();
  uint32_t t1 = m.Ticks();
  EXPECT_GE(t1 - t0, 1u);
  EXPECT_LE(t1 - t0, 2u);
}
