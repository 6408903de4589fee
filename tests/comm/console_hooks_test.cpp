// The console hooks' installation, swapping and removal, the service block and the
// DOS hook, and the carrier actions.
#include "comm/console_hooks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "comm/console_fixture.h"

namespace {

using platform::FarPtr;
using platform::Regs;

// Distinct made-up vectors for the six interrupts, to see each come and go.
const FarPtr kSpareBefore[] = {{0x1111, 0x7A}, {0x1111, 0x7C}, {0x1111, 0x7D}};

// Puts recognisable vectors in the three spare slots and keeps a snapshot of all six.
// StartConsoleHooks has run by then but InstallConsoleHooks has not, so each test installs for
// itself and compares with the snapshot to see what was hooked, swapped out or given back.
class ConsoleHooksTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    m.SetVector(comm::kVideoSpare, kSpareBefore[0]);
    m.SetVector(comm::kKeyboardSpare, kSpareBefore[1]);
    m.SetVector(comm::kDosSpare, kSpareBefore[2]);
    // The snapshot comes after the spares are set, so it holds the made-up vectors that removal
    // has to bring back.
    for (uint8_t n : kVectors) before[n] = m.GetVector(n);
  }
  // The six vectors as they stand.
  std::map<uint8_t, FarPtr> Vectors() {
    std::map<uint8_t, FarPtr> v;
    for (uint8_t n : kVectors) v[n] = m.GetVector(n);
    return v;
  }
  // Zero bytes are kept, so the expected strings are built with an explicit length; a plain
  // literal would end at its first zero.
  std::string BlockBytes(uint16_t from, uint16_t count) {
    std::string s;
    for (uint16_t i = 0; i < count; ++i) s += char(comm::BlockByte(uint16_t(from + i)));
    return s;
  }
  static constexpr uint8_t kVectors[] = {0x10, 0x16, 0x21, 0x7A, 0x7C, 0x7D};
  std::map<uint8_t, FarPtr> before;
};

TEST_F(ConsoleHooksTest, TheUnitStartSignsTheBlockAndClearsItsConsoleFields) {
  FarPtr block = comm::ServiceBlockAddress();
  ASSERT_FALSE(block.IsNil());
  // The literal is split after \x05 because C is a hex digit and would otherwise be read as part
  // of the escape.
  EXPECT_EQ(comm::GetServiceBlock(), block);
  // Length byte, "CVBBS", the seventh byte 0, then carrierCheck, offset 8, carrierAction.
  EXPECT_EQ(BlockBytes(0, 10), std::string("\x05" "CVBBS\0\0\0\0", 10));
  EXPECT_EQ(comm::BlockByte(comm::kBlockLastAttribute), 0);
  EXPECT_EQ(comm::BlockByte(comm::kBlockModeReport), 0);
  for (int n = 0; n < 128; ++n) EXPECT_TRUE(comm::SavedVector(uint8_t(n)).IsNil()) << n;
  EXPECT_EQ(comm::portDriver.portOpen, 0);
  EXPECT_EQ(comm::consoleHooks.hooksInstalled, 0);
  EXPECT_EQ(Vectors(), before) << "nothing is hooked before installation";
}

TEST_F(ConsoleHooksTest, InstallationMovesEachVectorToItsSpareAndSetsTheConsoleState) {
  // A value other than 0 goes in first, so the 0 found at offset 7 below shows that installation
  // clears the field.
  comm::SetBlockByte(comm::kBlockCarrierCheck, 9);
  comm::InstallConsoleHooks();

  EXPECT_EQ(m.GetVector(0x7A), before[0x10]);
  EXPECT_EQ(m.GetVector(0x7C), before[0x16]);
  EXPECT_EQ(m.GetVector(0x7D), before[0x21]);
  EXPECT_EQ(m.GetVector(0x10), comm::consoleHooks.videoHookAt);
  EXPECT_EQ(m.GetVector(0x16), comm::consoleHooks.keyboardHookAt);
  EXPECT_EQ(m.GetVector(0x21), comm::consoleHooks.dosHookAt);
  // The spares' old contents are saved along with the three live vectors, since removal gives back
  // all six.
  for (uint8_t n : kVectors) EXPECT_EQ(comm::SavedVector(n), before[n]) << "vector " << int(n);

  // carrierCheck .. modeReport, then inactivityTicks.
  EXPECT_EQ(BlockBytes(7, 9), std::string("\0\0\0\0\x01\x01\0\xFF\x02", 9));
  EXPECT_EQ(comm::BlockWord(comm::kBlockInactivityTicks), 0);
  EXPECT_EQ(comm::consoleHooks.hooksInstalled, 1);

  // Moving the vectors a second time would leave the video hook's own address in 7Ah, so that
  // vector shows the difference.
  comm::InstallConsoleHooks();  // once per run: a second call changes nothing
  EXPECT_EQ(m.GetVector(0x7A), before[0x10]);
}

TEST_F(ConsoleHooksTest, DosFunctionC7hFindsTheBlockAndEveryOtherCallGoesOnToDos) {
  // Asked before the hook is in, to have DOS's own answer to compare with the one that passes
  // through the hook.
  Regs version = IntWith(0x21, 0x3000);
  comm::InstallConsoleHooks();
  Regs r = IntWith(0x21, 0xC700);
  FarPtr block = comm::ServiceBlockAddress();
  EXPECT_EQ(r.ax, block.seg);
  EXPECT_EQ(r.bx, block.off);
  EXPECT_EQ(r.cx, 0x6376);
  EXPECT_EQ(comm::GetServiceBlock(), block);

  Regs passed = IntWith(0x21, 0x3000);
  EXPECT_EQ(passed.ax, version.ax);
  EXPECT_EQ(passed.bx, version.bx);
}

TEST_F(ConsoleHooksTest, SwappingTwiceRestoresTheHookedStateAndRemovalWinsOverASwap) {
  comm::InstallConsoleHooks();
  auto hooked = Vectors();
  comm::SwapConsoleHooks();
  EXPECT_EQ(m.GetVector(0x10), before[0x10]);
  EXPECT_EQ(m.GetVector(0x16), before[0x16]);
  EXPECT_EQ(m.GetVector(0x21), before[0x21]);
  EXPECT_EQ(m.GetVector(0x7A), before[0x10]) << "the spares stay";
  comm::SwapConsoleHooks();
  EXPECT_EQ(Vectors(), hooked);

  // Removal starts here from the swapped-out state. It has to give back the spares as well, which
  // a swap leaves alone.
  comm::SwapConsoleHooks();
  comm::RemoveConsoleHooks();
  EXPECT_EQ(Vectors(), before);
  comm::SwapConsoleHooks();  // no longer installed: nothing
  EXPECT_EQ(Vectors(), before);
}

TEST_F(ConsoleHooksTest, TheExitStepTakesTheHooksOut) {
  comm::InstallConsoleHooks();
  m.RunExitSteps();
  EXPECT_EQ(Vectors(), before);
  EXPECT_EQ(comm::consoleHooks.hooksInstalled, 0);
}

TEST_F(ConsoleHooksTest, WhileSwappedOutLocalOutputDoesNotReachTheCaller) {
  comm::InstallConsoleHooks();
  caller.Take();
  comm::SwapConsoleHooks();
  Put('x', 0x07);
  MoveTo(3, 3);
  EXPECT_EQ(caller.Take(), "");
  comm::SwapConsoleHooks();
  // MoveTo counts from 0 and the ANSI sequence from 1, so the move to 3, 3 made while swapped out
  // appears as 4;4, just ahead of the x.
  Put('x', 0x07);
  EXPECT_EQ(testsupport::Visible(caller.Take()), testsupport::Visible("\x1b[4;4H\x1b[0mx"))
      << "the caller's cursor goes where the local one moved meanwhile";
}

TEST_F(ConsoleHooksTest, CarrierActions) {
  comm::InstallConsoleHooks();
  caller.carrier = false;

  // The door's own setting: carrierCheck 0, nothing happens here.
  EXPECT_EQ(ExitCodeOf([&] { Put('a', 0x07); }), -1);
  EXPECT_EQ(comm::consoleHooks.carrierLost, 0);

  comm::SetBlockByte(comm::kBlockCarrierCheck, 1);
  comm::SetBlockByte(comm::kBlockCarrierAction, comm::kSetCarrierLost);
  Put('a', 0x07);
  EXPECT_EQ(comm::consoleHooks.carrierLost, 1);

  // The flag starts as something other than 0, so the 0 read afterwards must have been written by
  // the restart action.
  m.mem.Write16(platform::kBdaResetFlag, 0x1234);
  comm::SetBlockByte(comm::kBlockCarrierAction, comm::kRestartMachine);
  EXPECT_EQ(ExitCodeOf([&] { Put('a', 0x07); }), 1);
  EXPECT_EQ(m.mem.Read16(platform::kBdaResetFlag), 0) << "a cold start";

  // The check and the restart action are still set: with the carrier back, the same output no
  // longer ends the program.
  caller.carrier = true;
  EXPECT_EQ(ExitCodeOf([&] { Put('a', 0x07); }), -1);
}

}  // namespace
