// The host BBS's resident service as the machine offers it: its port service on
// interrupt 7Eh over a line, its service block, and its console hooks (the screen echo
// to the caller and the caller's keys).
#include "platform/devices/host_service.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

using platform::FarPtr;
using platform::HostService;
using platform::Regs;

// Records the BIOS handlers for video and keyboard before a service is loaded. The tests construct
// HostService themselves, so these vectors can be compared with what the service saved and with
// what is live afterwards.
class HostServiceTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    biosVideo = m.GetVector(0x10);
    biosKeyboard = m.GetVector(0x16);
  }

  // The function number goes in AX, with no subfunction in AH. The registers come back as the
  // service left them.
  Regs Host(uint8_t function, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return IntWith(0x7E, function, bx, cx, dx);
  }
  // The block keeps a table of saved vectors indexed by interrupt number, four bytes each with the
  // offset first. The entry for 10h is therefore 0x40 into the table and the one for 16h is 0x58.
  FarPtr SavedVector(const HostService& h, uint8_t n) {
    uint32_t entry = h.block().Linear() + HostService::kBlockSavedVectors + 4u * n;
    return FarPtr{m.mem.Read16(entry + 2), m.mem.Read16(entry)};
  }
  // What a program does around local-only output: the live vectors and the block's.
  void SwapHooks(const HostService& h) {
    for (uint8_t n : {0x10, 0x16}) {
      // Both addresses are read before either place is written, so calling SwapHooks a second time
      // undoes the first.
      FarPtr live = m.GetVector(n);
      FarPtr saved = SavedVector(h, n);
      m.SetVector(n, saved);
      uint32_t entry = h.block().Linear() + HostService::kBlockSavedVectors + 4u * n;
      m.mem.Write16(entry, live.off);
      m.mem.Write16(entry + 2, live.seg);
    }
  }
  // Video BIOS calls, as a program makes them.
  void GotoCell(int row, int col) { IntWith(0x10, 0x0200, 0, 0, uint16_t(row << 8 | col)); }
  // Function 09h writes count cells at the cursor without moving it. The attribute goes in BL,
  // which leaves page 0 in BH.
  void WriteCell(uint8_t ch, uint8_t attr, uint16_t count = 1) {
    IntWith(0x10, uint16_t(0x0900 | ch), attr, count);
  }

  testsupport::MemoryLine line;
  FarPtr biosVideo, biosKeyboard;
};

TEST_F(HostServiceTest, LoadedItSignsVector79AndHandsOutItsBlock) {
  struct Case {
    const char* name;
    bool withLine;
  } cases[] = {{"a caller's line", true}, {"the sysop's own node", false}};
  for (const Case& c : cases) {
    // The reset gives each case a machine without the previous service's hooks, and the BIOS
    // vectors are read again before the new one loads.
    m.Reset();
    biosVideo = m.GetVector(0x10);
    biosKeyboard = m.GetVector(0x16);
    HostService host(m, c.withLine ? &line : nullptr);
    // Vector 79h holds a signature here, not the address of a handler. Function 199 reports the
    // same number in CX, along with the block's address in AX:BX.
    EXPECT_EQ(m.GetVector(0x79), (FarPtr{0, 0x6376})) << "case=" << c.name;
    Regs r = Host(199);
    EXPECT_EQ(r.cx, 0x6376) << "case=" << c.name;
    EXPECT_EQ((FarPtr{r.ax, r.bx}), host.block()) << "case=" << c.name;
    // The name is stored behind its length byte, 5, and ends with a NUL. The explicit length of 7
    // keeps that NUL in the comparison.
    EXPECT_EQ(m.mem.ReadString(host.block().Linear(), 7), std::string("\5CVBBS\0", 7))
        << "case=" << c.name;
    uint8_t hooks = m.mem.Read8(host.block().Linear() + HostService::kBlockHooksActive);
    if (c.withLine) {
      EXPECT_EQ(hooks, 1) << "case=" << c.name;
      EXPECT_NE(m.GetVector(0x10), biosVideo) << "case=" << c.name;
      EXPECT_EQ(SavedVector(host, 0x10), biosVideo) << "case=" << c.name;
      EXPECT_EQ(SavedVector(host, 0x16), biosKeyboard) << "case=" << c.name;
    } else {
      EXPECT_EQ(hooks, 0) << "case=" << c.name;
      EXPECT_EQ(m.GetVector(0x10), biosVideo) << "case=" << c.name;
      EXPECT_EQ(m.GetVector(0x16), biosKeyboard) << "case=" << c.name;
      EXPECT_EQ(Host(2).bx, 1) << "no caller to lose: case=" << c.name;
      EXPECT_EQ(Host(4).bx, 0) << "nothing arrives: case=" << c.name;
    }
  }
}

TEST_F(HostServiceTest, ItsPortServiceCarriesTheCallersLine) {
  HostService host(m, &line);
  EXPECT_EQ(Host(2).bx, 1);  // carrier
  EXPECT_EQ(Host(4).bx, 0);  // nothing waits
  line.Send("hi");
  EXPECT_EQ(Host(4).bx, 1);
  Regs read = Host(5);
  EXPECT_EQ(read.bx, 'h');
  EXPECT_EQ(read.al(), 'h');
  EXPECT_EQ(Host(5).bx, 'i');

  Host(6, 'A');
  FarPtr text = m.AllocData(16);
  m.mem.WriteBlock(text.Linear(), "RIP line\r\n", 10);
  // Function 15 takes the count in BX and the text's address in CX:DX.
  Host(15, 10, text.seg, text.off);
  Host(12);
  EXPECT_EQ(line.Take(), "ARIP line\r\n");

  Regs r;
  // Function 13 records a port's settings: the port in BX, its base in CX, IRQ in DX, kind in SI
  // and device port in DI. Host has no parameters for SI and DI, so the registers are filled by
  // hand.
  r.ax = 13;
  r.bx = 3;
  r.cx = 0x2A0;
  r.dx = 5;
  r.si = 1;
  r.di = 7;
  m.Int(0x7E, r);
  EXPECT_EQ(host.port(3).base, 0x2A0);
  EXPECT_EQ(host.port(3).irq, 5);
  EXPECT_EQ(host.port(3).kind, 1);
  EXPECT_EQ(host.port(3).devicePort, 7);

  Regs unknown;
  // The service does not answer function 14, so the registers must come back as they went in.
  unknown.ax = 14;
  unknown.bx = 0x1234;
  Regs after = unknown;
  m.Int(0x7E, after);
  EXPECT_EQ(after.ax, unknown.ax);
  EXPECT_EQ(after.bx, unknown.bx);

  line.carrier = false;
  EXPECT_EQ(Host(2).bx, 0);
}

TEST_F(HostServiceTest, TheEchoSendsTheCellsEachVideoCallWrote) {
  HostService host(m, &line);
  GotoCell(2, 3);
  EXPECT_EQ(line.Take(), "") << "a cursor move shows nothing";
  WriteCell('X', 0x1E);
  // ANSI positions count from 1, so row 2, column 3 becomes 3;4. Attribute 0x1E is bright yellow
  // on blue: the bright bit becomes 1, PC colour 6 becomes 33 and PC background 1 becomes 44.
  EXPECT_EQ(line.Take(), "\x1b[3;4H\x1b[0;1;33;44mX");
  GotoCell(2, 5);
  WriteCell('Y', 0x1E, 2);
  // After the X the caller's cursor stands at column 4, so one step right reaches column 5 and no
  // full position is needed.
  EXPECT_EQ(line.Take(), "\x1b[1CYY") << "the colours stand; the cursor moves on";
  GotoCell(2, 3);
  WriteCell('X', 0x1E);
  EXPECT_EQ(line.Take(), "\x1b[3;4HX") << "a rewrite of the same cell still goes";
  GotoCell(10, 0);
  WriteCell(0, 0x07);  // a NUL cell and grey on black
  WriteCell(0, 0x07);
  // The NUL goes out as a space. The second write needs the position again because the first moved
  // the caller's cursor, but the colours are not repeated.
  EXPECT_EQ(line.Take(), "\x1b[11;1H\x1b[0;37;40m \x1b[11;1H ");
}

TEST_F(HostServiceTest, AClearedWindowGoesAsErasesToTheEndOfItsRows) {
  HostService host(m, &line);
  GotoCell(1, 0);
  WriteCell('x', 0x07, 3);
  line.Take();
  // AL 0 clears the window. BH is the new attribute, CX the top left cell (row 1, column 0) and DX
  // the bottom right one (row 3, column 79).
  IntWith(0x10, 0x0600, 0x1F00, 0x0100, 0x034F);  // rows 2 to 4, white on blue
  EXPECT_EQ(line.Take(), "\x1b[2;1H\x1b[0;1;37;44m\x1b[K\x1b[3;1H\x1b[K\x1b[4;1H\x1b[K");
  IntWith(0x10, 0x0600, 0x1F00, 0x0100, 0x034F);
  EXPECT_EQ(line.Take(), "") << "rows already clear";
  IntWith(0x10, 0x0600, 0x0700, 0x0100, 0x0127);  // short of the right edge: cells
  // The window ends at column 39. An erase to the end of the row would also clear columns 40 to 79
  // for the caller, so 40 spaces are sent.
  EXPECT_EQ(line.Take(), "\x1b[2;1H\x1b[0;37;40m" + std::string(40, ' '));
}

TEST_F(HostServiceTest, OutputWhileTheHooksAreSwappedOutNeverReachesTheCaller) {
  HostService host(m, &line);
  SwapHooks(host);
  GotoCell(0, 0);
  WriteCell('L', 0x70, 80);  // the local status row, say
  EXPECT_EQ(line.Take(), "");
  SwapHooks(host);
  // Neither of these calls writes a cell, so output here could come only from comparing the screen
  // with an older state.
  IntWith(0x10, 0x0300);  // a cursor query with the hooks back
  IntWith(0x16, 0x0100);
  EXPECT_EQ(line.Take(), "") << "what changed meanwhile is not sent later";
  GotoCell(0, 0);
  WriteCell('C', 0x07);
  EXPECT_EQ(line.Take(), "\x1b[1;1H\x1b[0;37;40mC");
}

TEST_F(HostServiceTest, WaitingForAKeyPutsTheCallersCursorWhereTheLocalOneIs) {
  HostService host(m, &line);
  GotoCell(4, 10);
  WriteCell('Q', 0x07);
  line.Take();
  GotoCell(12, 40);
  // Programs poll function 01h while they wait for a key, and that poll is what sends the cursor
  // position.
  IntWith(0x16, 0x0100);
  EXPECT_EQ(line.Take(), "\x1b[13;41H");
  IntWith(0x16, 0x0100);
  EXPECT_EQ(line.Take(), "") << "once";
}

TEST_F(HostServiceTest, TheCallersKeysArriveAsBiosKeystrokes) {
  HostService host(m, &line);
  struct Case {
    const char* name;
    std::string bytes;
    // The expected values show which sequences become one key: CR LF is a single Enter, and a
    // leftover LF would appear as 0x1C0A in the next case.
    uint16_t key;  // scan code high, character low
  } cases[] = {
      {"letter", "y", 0x1579},
      {"Enter", "\r", 0x1C0D},
      {"Enter as CR LF", "\r\n", 0x1C0D},
      {"Ctrl-J, a RIPscrip terminal's mark click", "\n", 0x1C0A},
      {"cursor up", "\x1b[A", 0x4800},
      {"a PC's own extended key", std::string("\0\x50", 2), 0x5000},
      {"lone Esc", "\x1b", 0x011B},
  };
  for (const Case& c : cases) {
    line.Send(c.bytes);
    Regs status = IntWith(0x16, 0x0100);
    // Esc also begins sequences such as the one for cursor up, so the service waits for more bytes
    // before it reports the key. Idle moves the virtual clock, and the limit of 10 keeps a failure
    // from hanging.
    for (int i = 0; i < 10 && status.zero; ++i) {  // a lone Esc waits a little
      m.Idle();
      status = IntWith(0x16, 0x0100);
    }
    ASSERT_FALSE(status.zero) << "case=" << c.name;
    EXPECT_EQ(status.ax, c.key) << "case=" << c.name;
    EXPECT_EQ(IntWith(0x16, 0x0000).ax, c.key) << "case=" << c.name;
    EXPECT_EQ(m.mem.Read8(host.block().Linear() + HostService::kBlockLastKeyLocal), 0)
        << "case=" << c.name;
  }
  EXPECT_TRUE(IntWith(0x16, 0x0100).zero);

  // The local keyboard goes first.
  line.Send("c");
  platform::keyboard::PushKey(platform::keyboard::KeyForChar('l'));
  EXPECT_EQ(IntWith(0x16, 0x0000).al(), 'l');
  // The byte is 1 after a local key and 0 after one of the caller's.
  EXPECT_EQ(m.mem.Read8(host.block().Linear() + HostService::kBlockLastKeyLocal), 1);
  EXPECT_EQ(IntWith(0x16, 0x0000).al(), 'c');
}

TEST_F(HostServiceTest, DrainingAStalledCallerGivesUpAfterFiveSeconds) {
  HostService host(m, &line);
  line.room = 0;
  Host(6, 'Z');
  int64_t start = m.clock.Now();
  Host(12);
  // The wait is measured on the virtual clock, which function 12 itself must let advance.
  EXPECT_GE(m.clock.Now() - start, 5 * platform::kUsPerSecond);
  EXPECT_EQ(line.Take(), "");
  line.room = 100;
  m.Pump();
  // Giving up on the wait does not drop the byte.
  EXPECT_EQ(line.Take(), "Z") << "sent once the caller takes it";
}

}  // namespace
