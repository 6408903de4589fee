/*
 * Tests the calls made to a host's resident service through emulated interrupts. FakeHost takes
 * the service's place: its handler copies the registers of a call and then answers, and the tests
 * compare the copies and the returned values. FakeHost::Install has to come before
 * host::DetectHostService, which looks for the signature in a vector. The flags hostServicePresent
 * and hostPortActive and the address hostBlock are globals of the host code, which some tests set
 * directly to reach a given state.
 */
#include "host/host_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bios/console.h"
#include "host/multitasker.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "support/machine_fixture.h"


namespace {

using platform::FarPtr;
using platform::Regs;

// A stand-in for the host's resident service: signs vector 79h, records each call on
// interrupt 7Eh and answers in BL.
struct FakeHost {
  struct Call {
    Regs regs;
    std::string block;  // the characters of a WriteBlock
  };
  std::vector<Call> calls;
  uint8_t answer = 0;
  uint16_t blockCx = 0x6376;
  FarPtr block{0x3000, 0x0020};
  FarPtr handler;

  // The handler captures this object and the machine by reference, so both must stay in place for
  // as long as the vector can be called.
  void Install(platform::Machine& m) {
    m.HookVector(0x7E, [this, &m](Regs& r) {
      // Copied before the answer changes the registers, so the record holds what the caller
      // passed.
      Call c{r, {}};
      // BX is the length and CX:DX the address. The text is read during the call, so later use of
      // the same memory cannot change the record.
      if (r.al() == host::kWriteBlock)
        for (uint16_t i = 0; i < r.bx; ++i)
          c.block += char(m.mem.Read8(FarPtr{r.cx, uint16_t(r.dx + i)}));
      calls.push_back(c);
      if (r.al() == host::kGetServiceBlock) {
        r.cx = blockCx;
        r.ax = block.seg;
        r.bx = block.off;
      } else {
        r.bx = answer;
        r.al(answer);
      }
    }).Keep();
    handler = m.GetVector(0x7E);
    // The signature is the vector's value itself, segment 0 and offset 6376h, not the address of a
    // handler.
    m.SetVector(0x79, FarPtr{0, 0x6376});
  }
};

class HostInterfaceTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    fake = FakeHost{};
  }
  FakeHost fake;
};

TEST_F(HostInterfaceTest, TheHostIsPresentOnlyWhenVector79HoldsItsSignature) {
  struct Case {
    FarPtr vector;
    bool present;
  } cases[] = {{{0, 0x6376}, true}, {{0, 0x6377}, false}, {{1, 0x6376}, false}, {{0, 0}, false}};
  for (const Case& c : cases) {
    m.SetVector(0x79, c.vector);
    // Set before detection to show that detection clears it, whether or not it finds the host.
    host::hostPortActive = true;
    host::DetectHostService();
    EXPECT_EQ(host::hostServicePresent, c.present) << c.vector.seg << ":" << c.vector.off;
    EXPECT_FALSE(host::hostPortActive);
  }
  host::hostPortActive = true;
  m.RunExitSteps();
  EXPECT_FALSE(host::hostPortActive) << "the exit step clears it";
}

// The condition differs by call. Carrier, character ready and drain need hostPortActive; without
// it the first answers 1 and the second 0, with no call made. Read, send and write block reach a
// present host even while the port is inactive. Configure and the service block depend on
// hostServicePresent.
TEST_F(HostInterfaceTest, CallsAreMadeOnlyWhenTheirFlagIsSet) {
  fake.Install(m);
  host::DetectHostService();
  FarPtr chars = m.AllocData(16);
  platform::CopyToMachine(chars, "abc");
  struct Case {
    const char* name;
    bool present, active;
    std::function<int()> call;  // the answer, or -1 for none
    int calls;                  // 0 or 1 calls reach the service
    int answer;
  } cases[] = {
      {"carrier, inactive", true, false, [] { return host::HostCarrierDetect(); }, 0, 1},
      {"carrier, active", true, true, [] { return host::HostCarrierDetect(); }, 1, 0},
      {"char ready, inactive", true, false, [] { return host::HostCharReady(); }, 0, 0},
      {"char ready, active", true, true, [] { return host::HostCharReady(); }, 1, 0},
      {"read char, inactive", true, false, [] { return host::HostReadChar(); }, 1, 0},
      {"send char, inactive", true, false, [] { host::HostSendChar('x'); return -1; }, 1, -1},
      {"drain, inactive", true, false, [] { host::HostDrainOutput(); return -1; }, 0, -1},
      {"drain, active", true, true, [] { host::HostDrainOutput(); return -1; }, 1, -1},
      {"configure, absent", false, false,
       [] { host::HostConfigurePort(2, 0x2F8, 3, 0, 2); return -1; }, 0, -1},
      {"configure, present", true, false,
       [] { host::HostConfigurePort(2, 0x2F8, 3, 0, 2); return -1; }, 1, -1},
      {"write block, inactive", true, false,
       [chars] { host::HostWriteBlock(chars, 3); return -1; }, 1, -1},
      {"service block, absent", false, false,
       [] { return int(host::GetHostServiceBlock().seg); }, 0, 0},
  };
  for (const Case& c : cases) {
    fake.calls.clear();
    fake.answer = 0;
    // Set by hand after detection, so the absent cases run with the fake still installed and a
    // stray call would be counted.
    host::hostServicePresent = c.present;
    host::hostPortActive = c.active;
    EXPECT_EQ(c.call(), c.answer) << c.name;
    EXPECT_EQ(int(fake.calls.size()), c.calls) << c.name;
  }
}

TEST_F(HostInterfaceTest, CallsPassTheirArgumentsInTheServicesRegisters) {
  fake.Install(m);
  host::DetectHostService();
  host::hostPortActive = true;
  fake.answer = 'Q';
  EXPECT_EQ(host::HostReadChar(), 'Q');
  host::HostSendChar('z');
  host::HostConfigurePort(3, 0x2A0, 5, 1, 7);
  host::HostWriteBlock("RIP line\r\n");
  ASSERT_EQ(fake.calls.size(), 4u);
  EXPECT_EQ(fake.calls[0].regs.ax, host::kReadChar);
  EXPECT_EQ(fake.calls[1].regs.ax, host::kSendChar);
  EXPECT_EQ(fake.calls[1].regs.bl(), 'z');
  const Regs& cfg = fake.calls[2].regs;
  EXPECT_EQ(cfg.ax, host::kConfigurePort);
  EXPECT_EQ(cfg.bx, 3);
  EXPECT_EQ(cfg.cx, 0x2A0);
  EXPECT_EQ(cfg.dx, 5);
  EXPECT_EQ(cfg.si, 1);
  EXPECT_EQ(cfg.di, 7);
  EXPECT_EQ(fake.calls[3].regs.ax, host::kWriteBlock);
  EXPECT_EQ(fake.calls[3].regs.bx, 10);
  EXPECT_EQ(fake.calls[3].block, "RIP line\r\n");
}

TEST_F(HostInterfaceTest, LongTextGoesToTheServiceInPiecesOf1024) {
  fake.Install(m);
  host::DetectHostService();
  host::hostPortActive = true;
  // 2500 characters split into 1024 + 1024 + 452. The letters repeat every 26 and 1024 is 39 * 26
  // + 10, so the second piece starts with k, and pieces sent out of order would not join up to the
  // text.
  std::string text;
  for (int i = 0; i < 2500; ++i) text += char('a' + i % 26);
  host::HostWriteBlock(text);
  ASSERT_EQ(fake.calls.size(), 3u);
  EXPECT_EQ(fake.calls[0].regs.bx, 1024);
  EXPECT_EQ(fake.calls[1].regs.bx, 1024);
  EXPECT_EQ(fake.calls[2].regs.bx, 452);
  EXPECT_EQ(fake.calls[0].block + fake.calls[1].block + fake.calls[2].block, text);
}

TEST_F(HostInterfaceTest, TheServiceBlockIsTakenOnlyWithTheSignatureInCx) {
  fake.Install(m);
  host::DetectHostService();
  EXPECT_EQ(host::GetHostServiceBlock(), (FarPtr{0x3000, 0x0020}));
  // With CX zero on the way in, a signature found there afterwards must have come from the
  // service.
  EXPECT_EQ(fake.calls.back().regs.cx, 0) << "asked with CX = 0";
  // The fake still returns 3000:0020 in AX:BX; without the signature that address is ignored and
  // the result is nil.
  fake.blockCx = 0;
  EXPECT_TRUE(host::GetHostServiceBlock().IsNil());
}

TEST_F(HostInterfaceTest, SwapHostConsoleHooksExchangesVideoAndKeyboardWithTheBlock) {
  FarPtr block = m.AllocData(host::kBlockSize);
  // The table holds four bytes for each interrupt number, the offset word first and the segment
  // two bytes later.
  auto savedEntry = [&](uint8_t n) {
    return FarPtr{block.seg, uint16_t(block.off + host::kBlockSavedVectors + 4 * n)};
  };
  auto putSaved = [&](uint8_t n, FarPtr v) {
    m.mem.Write16(savedEntry(n), v.off);
    m.mem.Write16(FarPtr{block.seg, uint16_t(savedEntry(n).off + 2)}, v.seg);
  };
  auto getSaved = [&](uint8_t n) {
    return FarPtr{m.mem.Read16(FarPtr{block.seg, uint16_t(savedEntry(n).off + 2)}),
                  m.mem.Read16(savedEntry(n))};
  };
  const FarPtr hook10{0x5000, 0x10}, hook16{0x5000, 0x16};
  const FarPtr live10 = m.GetVector(0x10), live16 = m.GetVector(0x16);
  putSaved(0x10, hook10);
  putSaved(0x16, hook16);

  host::hostBlock = {};
  host::SwapHostConsoleHooks();
  EXPECT_EQ(m.GetVector(0x10), live10) << "no block: nothing";

  host::hostBlock = block;
  m.mem.Write8(block.Linear() + host::kBlockHooksActive, 0);
  host::SwapHostConsoleHooks();
  EXPECT_EQ(m.GetVector(0x10), live10) << "the host keeps no hooks: nothing";

  m.mem.Write8(block.Linear() + host::kBlockHooksActive, 1);
  host::SwapHostConsoleHooks();
  EXPECT_EQ(m.GetVector(0x10), hook10);
  EXPECT_EQ(m.GetVector(0x16), hook16);
  EXPECT_EQ(getSaved(0x10), live10);
  EXPECT_EQ(getSaved(0x16), live16);
  // The literal offsets pin the layout independently of the constant: the table starts at 19, so
  // 19 + 4 * 16 = 83 and 19 + 4 * 22 = 107.
  EXPECT_EQ(m.mem.Read16(block.Linear() + 83), live10.off) << "entry 10h at offset 83";
  EXPECT_EQ(m.mem.Read16(block.Linear() + 107), live16.off) << "entry 16h at offset 107";
  // A second swap undoes the first: the live vectors return and the hooks are back in the block.
  host::SwapHostConsoleHooks();
  EXPECT_EQ(m.GetVector(0x10), live10);
  EXPECT_EQ(m.GetVector(0x16), live16);
  EXPECT_EQ(getSaved(0x10), hook10);
}

}  // namespace
