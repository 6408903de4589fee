// The emulated Digiboard driver on interrupt 14h, with an in-memory line.
#include "platform/devices/digiboard_driver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/devices/serial_driver.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

using platform::DigiboardDriver;
using platform::FarPtr;
using platform::Regs;
using testsupport::MemoryLine;

constexpr uint16_t kPort = 1;  // the board's first port

// Binds a driver to port 1 of interrupt 14h, with a MemoryLine as the far end. Send on the line
// supplies input, Take removes what the driver sent, and room, cts and carrier are set by hand to
// stall or drop the connection.
class DigiboardDriverTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ports = std::make_unique<platform::Interrupt14Ports>(m);
    driver = std::make_unique<DigiboardDriver>(m, &line);
    ports->Bind(kPort, driver.get());
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp, before the machine both were built on.
    driver.reset();
    ports.reset();
    MachineTest::TearDown();
  }
  Regs Digi(uint8_t ah, uint8_t al = 0, uint16_t bx = 0, uint16_t cx = 0) {
    return IntWith(0x14, uint16_t(ah << 8 | al), bx, cx, kPort);
  }
  // Function 0Eh with the text in machine memory; the count queued.
  uint16_t WriteBlock(const std::string& text) {
    FarPtr at = m.AllocData(uint32_t(text.size()));
    m.mem.WriteBlock(at.Linear(), text.data(), uint32_t(text.size()));
    Regs r;
    r.ax = 0x0E00;
    r.dx = kPort;
    r.es = at.seg;
    r.bx = at.off;
    r.cx = uint16_t(text.size());
    m.Int(0x14, r);
    return r.ax;
  }
  // Takes n bytes with function FCh, which does not wait. An empty buffer answers 0xFFFF and would
  // add a 0xFF character here, so ask for no more than has arrived.
  std::string Read(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(Digi(0xFC).al());
    return s;
  }

  MemoryLine line;
  std::unique_ptr<platform::Interrupt14Ports> ports;
  std::unique_ptr<DigiboardDriver> driver;
};

TEST_F(DigiboardDriverTest, ExtendedInitialiseSetsTheRateAndTheLinesGoUpAndDown) {
  struct Case {
    uint8_t code;
    uint32_t bps;
  } cases[] = {{0, 110},    {2, 300},    {5, 2400},    {8, 19200},
               {9, 38400}, {0x0A, 57600}, {0x0C, 115200}};
  for (const Case& c : cases) {
    // The rate code goes in CL beside a fixed 3 in CH: code 0x0C makes CX 0x030C and gives 115200.
    Digi(0x04, 0, 0, uint16_t(0x0300 | c.code));
    EXPECT_EQ(line.speed, c.bps) << "case=" << int(c.code);
  }
  Digi(0x04, 0, 0, 0x0363);
  EXPECT_EQ(line.speed, 115200u) << "a code the board has not: the rate stays";

  EXPECT_FALSE(line.dtr);
  Digi(0x09);
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);
  Digi(0x0B);
  EXPECT_FALSE(line.dtr);
  EXPECT_FALSE(line.rts);
}

TEST_F(DigiboardDriverTest, StatusShowsTheCarrierWaitingInputAndRoomToSend) {
  // AL is 0x80 for DCD, 0x20 for DSR and 0x10 for CTS, together 0xB0. AH has bit 5 for room and
  // bit 6 for an empty output.
  EXPECT_EQ(Digi(0x03).ax, 0x60B0) << "room, nothing to send; DCD, DSR and CTS";
  line.Send("x");
  EXPECT_EQ(Digi(0x03).ah(), 0x61);
  line.carrier = false;
  line.cts = false;
  EXPECT_EQ(Digi(0x03).al(), 0x00);
}

TEST_F(DigiboardDriverTest, BytesGoBothWaysAndPeekDoesNotTake) {
  Digi(0x01, 'a');
  EXPECT_EQ(WriteBlock("bcd"), 3);
  EXPECT_EQ(line.Take(), "abcd");
  line.Send("key");
  EXPECT_EQ(Digi(0x08).ax, 'k') << "peek";
  EXPECT_EQ(Read(2), "ke");
  Regs r = Digi(0x02);
  EXPECT_EQ(r.al(), 'y');
  EXPECT_EQ(r.ah() & 0x80, 0);
  EXPECT_EQ(Digi(0xFC).ax, 0xFFFF) << "nothing waits";
  EXPECT_EQ(Digi(0x08).ax, 0xFFFF);
  EXPECT_EQ(Digi(0x02).ah() & 0x80, 0x80) << "timed out";
}

TEST_F(DigiboardDriverTest, RoomCountsPurgesAndHeldOutput) {
  // With no room on the line nothing drains, so the queue counts below are exact.
  line.room = 0;
  EXPECT_EQ(Digi(0x12).ax, DigiboardDriver::kTransmitSize);
  EXPECT_EQ(WriteBlock("0123456789"), 10);
  EXPECT_EQ(Digi(0x12).ax, DigiboardDriver::kTransmitSize - 10);
  EXPECT_EQ(Digi(0xFD, 1).cx, 10) << "left to send";
  EXPECT_EQ(Digi(0x03).ah() & 0x40, 0);
  Digi(0x11);
  EXPECT_EQ(Digi(0xFD, 1).cx, 0) << "discarded";

  line.Send("abc");
  EXPECT_EQ(Digi(0xFD, 0).cx, 3) << "waiting in the receive buffer";
  line.Send("def");
  // No call was made since "def" was sent, so the purge has to cover bytes still on the line as
  // well as the buffered "abc".
  Digi(0x10);
  EXPECT_EQ(Digi(0xFD, 0).cx, 0) << "all that arrived is discarded";

  line.room = 1 << 20;
  // The line has ample room now, so it is function 17h with AL 0 that keeps the text back until AL
  // 1 releases it.
  Digi(0x17, 0);
  WriteBlock("held");
  EXPECT_EQ(line.Take(), "");
  Digi(0x17, 1);
  EXPECT_EQ(line.Take(), "held");

  line.room = 0;
  std::string full(DigiboardDriver::kTransmitSize + 5, 'z');
  EXPECT_EQ(WriteBlock(full), DigiboardDriver::kTransmitSize) << "as many as fit";
  EXPECT_EQ(Digi(0x01, 'q').ah() & 0x80, 0x80) << "no room";
}

TEST_F(DigiboardDriverTest, HandshakingWithTheDoorsMarks) {
  EXPECT_EQ(Digi(0x1B, 0).bx, DigiboardDriver::kReceiveSize);
  EXPECT_EQ(Digi(0x1B, 1).bx, DigiboardDriver::kTransmitSize);
  Digi(0x09);
  Digi(0x1E, 0, 0x13);
  // AL 2 sets the mark at which RTS drops and AL 1 the mark at which it rises. With an 8192-byte
  // buffer these are 7680 and 512.
  Digi(0x1C, 2, DigiboardDriver::kReceiveSize - 0x200);
  Digi(0x1C, 1, 0x200);

  line.cts = false;
  Digi(0x01, 'c');
  EXPECT_EQ(line.Take(), "");
  line.cts = true;
  // The status call gives the driver a chance to notice CTS and send the byte it kept.
  Digi(0x03);
  EXPECT_EQ(line.Take(), "c");

  line.Send(std::string(DigiboardDriver::kReceiveSize - 0x200 - 1, 'r'));
  Digi(0x03);
  EXPECT_TRUE(line.rts);
  line.Send("r");
  Digi(0x03);
  EXPECT_FALSE(line.rts) << "the high mark";
  // From 7680 waiting bytes this reads 7167 and leaves 513, one above the low mark; the next read
  // reaches 512 and raises RTS.
  Read(DigiboardDriver::kReceiveSize - 0x400 - 1);
  EXPECT_FALSE(line.rts);
  Read(1);
  EXPECT_TRUE(line.rts) << "the low mark";

  Digi(0x18, 0);
  EXPECT_FALSE(line.rts);
  Digi(0x18, 1);
  EXPECT_TRUE(line.rts);
}

TEST_F(DigiboardDriverTest, XonXoffOnlyWhenAsked) {
  Digi(0x20, 1);
  // 0x13 is XOFF and 0x11 is XON. The driver must see the XOFF before it sends the 'w', although
  // no call comes between the two.
  line.Send("\x13");
  Digi(0x01, 'w');
  EXPECT_EQ(line.Take(), "");
  line.Send("\x11");
  Digi(0x03);
  EXPECT_EQ(line.Take(), "w");
  EXPECT_EQ(Digi(0xFD, 0).cx, 0) << "neither is a character";

  // With the option off, 0x13 is plain data: it does not stop the 'v' and the reader receives it.
  Digi(0x20, 0);
  line.Send("\x13");
  Digi(0x01, 'v');
  EXPECT_EQ(line.Take(), "v");
  EXPECT_EQ(Read(1), "\x13");
}

}  // namespace
