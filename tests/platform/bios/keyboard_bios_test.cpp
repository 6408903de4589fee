#include <string>

#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/core/machine.h"
#include "support/machine_fixture.h"
#include "support/screen.h"

using platform::Regs;
namespace keyboard = platform::keyboard;
using keyboard::KeyStroke;

namespace {

class KeyboardBios : public testsupport::MachineTest {
 protected:
  Regs Call(uint16_t ax) { return IntWith(0x16, ax); }
};

TEST_F(KeyboardBios, KeysComeOutInOrderWithScanCodes) {
  EXPECT_TRUE(Call(0x0100).zero);
  ASSERT_TRUE(keyboard::PushKey(keyboard::KeyForChar('a')));
  ASSERT_TRUE(keyboard::PushKey(keyboard::ExtendedKey(keyboard::kScanUp)));
  ASSERT_TRUE(keyboard::PushKey(keyboard::KeyForChar(13)));
  Regs r = Call(0x0100);  // a peek leaves the key waiting
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x1E61);
  EXPECT_EQ(Call(0x0000).ax, 0x1E61);
  EXPECT_EQ(Call(0x1100).ax, 0x4800);
  EXPECT_EQ(Call(0x1000).ax, 0x4800);
  EXPECT_EQ(Call(0x0000).ax, 0x1C0D);
  EXPECT_TRUE(Call(0x0100).zero);
  // The ring is the BIOS data area's: head and tail meet again.
  EXPECT_EQ(m.mem.Read16(0x41A), m.mem.Read16(0x41C));
}

TEST_F(KeyboardBios, BufferHoldsFifteenKeysAndWrapsAround) {
  EXPECT_EQ(keyboard::FreeSlots(), 15);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(keyboard::PushText("abcdefghijklmnopq"), 15);
    EXPECT_FALSE(keyboard::PushKey({'x', 0}));
    for (int i = 0; i < 15; ++i) EXPECT_EQ(Call(0x0000).al(), 'a' + i);
    EXPECT_TRUE(Call(0x0100).zero);
  }
}

TEST_F(KeyboardBios, KeyForCharGivesTheKeyboardsScanCodes) {
  struct Case {
    uint8_t ch;
    KeyStroke want;
  } cases[] = {
      {'a', {'a', 0x1E}}, {'Q', {'Q', 0x10}}, {'m', {'m', 0x32}}, {'1', {'1', 0x02}},
      {'0', {'0', 0x0B}}, {')', {')', 0x0B}}, {' ', {' ', 0x39}}, {13, {13, 0x1C}},
      {27, {27, 0x01}},   {8, {8, 0x0E}},     {127, {8, 0x0E}},   {9, {9, 0x0F}},
      {3, {3, 0x2E}},     {23, {23, 0x11}},   {'?', {'?', 0x35}}, {0xE9, {0xE9, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.ch));
    KeyStroke k = keyboard::KeyForChar(c.ch);
    EXPECT_EQ(int(k.ch), int(c.want.ch));
    EXPECT_EQ(int(k.scan), int(c.want.scan));
  }
}

TEST_F(KeyboardBios, ShiftFlags) {
  keyboard::SetShiftFlags(0x04);
  EXPECT_EQ(Call(0x0200).al(), 0x04);
  EXPECT_EQ(Call(0x1200).al(), 0x04);
}

TEST_F(KeyboardBios, WaitingForAKeyIdlesUntilOneArrives) {
  uint32_t before = m.Ticks();
  int pumps = 0;
  auto pump = m.AddPump([&] {
    if (++pumps == 5) keyboard::PushKey(keyboard::KeyForChar('z'));
  });
  EXPECT_EQ(Call(0x0000).al(), 'z');
  EXPECT_GE(m.Ticks() - before, 3u);  // it idled while it waited
}

TEST_F(KeyboardBios, CtrlBreakShowsCaretCAndEndsAtTheNextKeyRead) {
  platform::console::Start();
  keyboard::PushText("abc");
  keyboard::PushCtrlBreak();
  EXPECT_FALSE(keyboard::KeyWaiting());  // the break empties the buffer
  EXPECT_EQ(m.mem.Read8(0x471) & 0x80, 0x80);
  int code = m.Run([&] {
    Call(0x0100);
    FAIL() << "the key read went on";
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(testsupport::ScreenText(1, 2), "^C\n\n");
  EXPECT_EQ(m.mem.Read16(0x450), 0x0100);
}

TEST_F(KeyboardBios, CtrlBreakEndsAtTheNextScreenWrite) {
  platform::console::Start();
  keyboard::PushCtrlBreak();
  int code = m.Run([&] {
    platform::console::Write("hello");
    FAIL() << "the write went on";
  });
  EXPECT_EQ(code, 255);
  EXPECT_EQ(testsupport::ScreenText(1, 1), "^C\n");
  EXPECT_FALSE(keyboard::BreakPending());
}

// The piped keys are all read: the next key asked for can never come. A local run
// ends as on Ctrl-Break, and standard error (the BBS's log) says why; the keys still in
// the buffer are read first.
TEST_F(KeyboardBios, EndedInputEndsALocalRunWhenTheBufferIsEmpty) {
  platform::console::Start();
  keyboard::PushText("a");
  keyboard::EndInput();
  testing::internal::CaptureStderr();
  int code = m.Run([&] {
    EXPECT_EQ(Call(0x0000).al(), 'a');
    Call(0x0100);
    FAIL() << "the key poll went on";
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 255);
  EXPECT_EQ(testsupport::ScreenText(1, 1), "^C\n");
  EXPECT_EQ(err, "The local keyboard's input ended: no more keys to read\n^C\n");
}

// With a caller's line attached the caller plays on: polls answer "no key", and a key
// read waits for a key from elsewhere. Once the line is gone, the run ends.
TEST_F(KeyboardBios, EndedInputChangesNothingWhileACallerLineIsAttached) {
  platform::console::Start();
  keyboard::EndInput();
  platform::Registration line = m.AttachCallerLine();
  ASSERT_TRUE(m.CallerLineAttached());
  testing::internal::CaptureStderr();
  int pumps = 0;
  auto pump = m.AddPump([&] {
    if (++pumps == 5) keyboard::PushKey(keyboard::KeyForChar('z'));
  });
  int code = m.Run([&] {
    EXPECT_TRUE(Call(0x0100).zero);
    EXPECT_EQ(Call(0x0000).al(), 'z');
    line.Undo();
    Call(0x0100);
    FAIL() << "the key poll went on without a caller";
  });
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 255);
  EXPECT_FALSE(m.CallerLineAttached());
  EXPECT_EQ(err, "The local keyboard's input ended: no more keys to read\n^C\n");
}

}  // namespace
