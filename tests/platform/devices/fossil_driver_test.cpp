// The emulated FOSSIL driver on interrupt 14h, with an in-memory line; interrupt 14h
// shared by the drivers the settings load.
#include "platform/devices/fossil_driver.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/devices/serial_driver.h"
#include "platform/settings/settings.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"
#include "support/settings_fixture.h"

namespace {

using platform::FarPtr;
using platform::FossilDriver;
using platform::Regs;
using testsupport::MemoryLine;

// Binds a FOSSIL driver to port 0 of interrupt 14h, with a MemoryLine as the far end. The tests
// reach the driver through interrupt calls and check both the returned registers and the state of
// the line.
class FossilDriverTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    ports = std::make_unique<platform::Interrupt14Ports>(m);
    driver = std::make_unique<FossilDriver>(m, &line);
    ports->Bind(0, driver.get());
  }
  void TearDown() override {
    driver.reset();
    ports.reset();
    MachineTest::TearDown();
  }
  // Function ah on port 0 (unless dx says otherwise).
  Regs Fossil(uint8_t ah, uint8_t al = 0, uint16_t dx = 0, uint16_t bx = 0, uint16_t cx = 0) {
    // The port in DX is the third argument of Fossil but the last one of IntWith.
    return IntWith(0x14, uint16_t(ah << 8 | al), bx, cx, dx);
  }
  // Function 01h waits while the transmit buffer is full and the caller is connected. With a
  // stalled line the text must therefore fit in the buffer, or a pump must make room.
  void Send(const std::string& text) {
    for (char c : text) Fossil(0x01, uint8_t(c));
  }
  // Function 02h waits for a byte while there is a carrier, so ask for no more than the line has
  // been given.
  std::string Receive(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += char(Fossil(0x02).al());
    return s;
  }

  MemoryLine line;
  std::unique_ptr<platform::Interrupt14Ports> ports;
  std::unique_ptr<FossilDriver> driver;
};

TEST_F(FossilDriverTest, InitialiseAnswersTheSignatureOnItsOwnPortOnly) {
  Regs r = Fossil(0x04);
  EXPECT_EQ(r.ax, 0x1954);
  EXPECT_EQ(r.bl(), 0x1B) << "the highest function";
  EXPECT_EQ(r.bh(), 5) << "revision 5";
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);

  // Port 1 has no driver: the call comes back as it went, which is "no FOSSIL".
  r = Fossil(0x04, 0, 1, 0x1234, 0x5678);
  // AX still holds the function number, so a program that looks for 0x1954 finds no driver here.
  EXPECT_EQ(r.ax, 0x0400);
  EXPECT_EQ(r.bx, 0x1234);
  EXPECT_EQ(r.cx, 0x5678);
}

TEST_F(FossilDriverTest, DtrFollowsFunction06hAndDeinitialiseLeavesIt) {
  Fossil(0x04);
  Fossil(0x05);
  EXPECT_TRUE(line.dtr) << "the caller stays connected";
  Fossil(0x06, 0);
  EXPECT_FALSE(line.dtr);
  Fossil(0x06, 1);
  EXPECT_TRUE(line.dtr);
}

TEST_F(FossilDriverTest, TheLineByteSetsTheRate) {
  // The rate is in the top three bits of the line byte, and the low five stay at 0x03 here. 0xE3
  // has 111 on top and gives 9600, while 000 and 001 stand for the two fastest rates, 19200 and
  // 38400.
  struct Case {
    uint8_t lineByte;
    uint32_t bps;
  } cases[] = {{0x43, 300},  {0x63, 600},  {0x83, 1200},  {0xA3, 2400},
               {0xC3, 4800}, {0xE3, 9600}, {0x03, 19200}, {0x23, 38400}};
  for (const Case& c : cases) {
    Regs r = Fossil(0x00, c.lineByte);
    EXPECT_EQ(line.speed, c.bps) << "case=" << std::hex << int(c.lineByte);
    EXPECT_EQ(r.ax, 0x6088) << "the status comes back; case=" << std::hex << int(c.lineByte);
  }
}

TEST_F(FossilDriverTest, StatusShowsTheCarrierWaitingInputAndRoomToSend) {
  Fossil(0x04);
  EXPECT_EQ(Fossil(0x03).ax, 0x6088) << "room, output empty; bit 3 and the carrier";
  line.Send("ab");
  EXPECT_EQ(Fossil(0x03).ah(), 0x61);
  line.carrier = false;
  // Bit 7 is the carrier; bit 3 stays set with or without one.
  EXPECT_EQ(Fossil(0x03).al(), 0x08) << "the carrier is gone";
}

TEST_F(FossilDriverTest, BytesGoBothWaysAndPeekDoesNotTake) {
  Fossil(0x04);
  Send("Hello");
  EXPECT_EQ(line.Take(), "Hello");
  line.Send("key");
  EXPECT_EQ(Fossil(0x0C).ax, 'k') << "peek";
  EXPECT_EQ(Receive(3), "key");
  EXPECT_EQ(Fossil(0x0C).ax, 0xFFFF) << "nothing waits";

  line.Send("typed ahead");
  Fossil(0x0A);
  EXPECT_EQ(Fossil(0x03).ah() & 0x01, 0) << "the input is discarded";
  // The purge also empties the line itself, so text still on its way does not turn up later.
  EXPECT_EQ(line.toDevice.size(), 0u);
}

TEST_F(FossilDriverTest, AFarEndThatHoldsTheLineFillsTheTransmitBuffer) {
  Fossil(0x04);
  line.room = 0;
  // Function 0Bh answers 1 for a byte it queued and 0 for one it refused. This loop fills the
  // buffer exactly, so the next byte is the first refusal.
  for (size_t i = 0; i < FossilDriver::kTransmitSize; ++i)
    ASSERT_EQ(Fossil(0x0B, 'x').ax, 1) << "queued without waiting, byte " << i;
  EXPECT_EQ(Fossil(0x0B, 'y').ax, 0) << "no room";
  EXPECT_EQ(Fossil(0x03).ah() & 0x60, 0) << "neither room nor empty";
  Fossil(0x09);
  EXPECT_EQ(Fossil(0x03).ah() & 0x60, 0x60) << "the output is discarded";
  line.room = 100;
  // The status call would send whatever was still queued now that there is room, so an empty Take
  // proves that the purge removed it.
  Fossil(0x03);
  EXPECT_EQ(line.Take(), "") << "nothing of it went out";
}

TEST_F(FossilDriverTest, SendingAndFlushingWaitForTheFarEndButNotForACallerWhoIsGone) {
  Fossil(0x04);
  line.room = 0;
  for (size_t i = 0; i < FossilDriver::kTransmitSize; ++i) Fossil(0x0B, 'x');
  // The far end takes a little at a time, a safe point after another.
  platform::Registration reader = m.AddPump([this] { line.room += 64; });
  Send("!");
  Fossil(0x08);
  EXPECT_EQ(Fossil(0x03).ah() & 0x40, 0x40) << "all sent";
  EXPECT_EQ(line.Take(), std::string(FossilDriver::kTransmitSize, 'x') + "!");
  // The pump must go before the line is closed again, or it would keep making room during the
  // second half.
  reader.Undo();

  line.room = 0;
  // The buffer is empty after the flush, so this text is queued without a wait and is still there
  // when the carrier drops.
  Send("held");
  line.carrier = false;
  Fossil(0x08);  // returns: nobody is there to wait for
  EXPECT_EQ(Fossil(0x02).ax, 0) << "nothing arrives without a carrier: no wait";
}

TEST_F(FossilDriverTest, RtsCtsFlowControlHoldsTheOutputAndTheFarEnd) {
  Fossil(0x04);
  // Bit 1 of the mask turns on RTS/CTS, bit 0 turns on XON/XOFF, and 0xF0 turns both off.
  Fossil(0x0F, 0xF2);
  line.cts = false;
  Send("wait");
  EXPECT_EQ(line.Take(), "");
  line.cts = true;
  Fossil(0x03);
  EXPECT_EQ(line.Take(), "wait");

  // RTS goes down with three quarters of the receive buffer full and up again at a
  // quarter.
  line.Send(std::string(FossilDriver::kReceiveSize * 3 / 4 - 1, 'r'));
  Fossil(0x03);
  EXPECT_TRUE(line.rts);
  line.Send("r");
  Fossil(0x03);
  EXPECT_FALSE(line.rts);
  // From three quarters down to one quarter is half the buffer, so one byte less than that must
  // leave RTS down.
  Receive(FossilDriver::kReceiveSize / 2 - 1);
  EXPECT_FALSE(line.rts);
  Receive(1);
  EXPECT_TRUE(line.rts);

  line.Send(std::string(FossilDriver::kReceiveSize, 'r'));
  Fossil(0x03);
  EXPECT_FALSE(line.rts);
  // RTS is down at this point. Switching flow control off has to raise it, since reading the
  // buffer would no longer do so and the far end would stay stopped.
  Fossil(0x0F, 0xF0);
  EXPECT_TRUE(line.rts) << "flow control off: nothing holds the far end";
}

TEST_F(FossilDriverTest, XonXoffFromTheFarEndHoldsTheOutputWhenAsked) {
  Fossil(0x04);
  Fossil(0x0F, 0xF1);
  line.Send("\x13");
  Send("later");
  EXPECT_EQ(line.Take(), "");
  // The literal is split because "\x11b" would be read as one longer hexadecimal escape. The XON
  // between the two letters releases the held text.
  line.Send("a\x11" "b");
  EXPECT_EQ(Receive(2), "ab") << "XON and XOFF are not characters";
  EXPECT_EQ(line.Take(), "later");
}

TEST_F(FossilDriverTest, BlocksAndTheDriverInformation) {
  Fossil(0x04);
  Fossil(0x00, 0xA3);
  FarPtr buffer = m.AllocData(64);
  m.mem.WriteBlock(buffer.Linear(), "block", 5);
  Regs r;
  // Function 19h sends CX bytes from ES:DI and returns in AX how many it accepted.
  r.ax = 0x1900;
  r.cx = 5;
  r.es = buffer.seg;
  r.di = buffer.off;
  m.Int(0x14, r);
  EXPECT_EQ(r.ax, 5);
  EXPECT_EQ(line.Take(), "block");

  line.Send("incoming");
  r.ax = 0x1800;
  // ES:DI still points at the buffer. CX asks for 20 bytes but eight have arrived, so the call
  // returns those without waiting for more.
  r.cx = 20;
  m.Int(0x14, r);
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(m.mem.ReadString(buffer.Linear(), 8), "incoming");

  line.Send("xyz");
  r.ax = 0x1B00;
  r.cx = 100;
  m.Int(0x14, r);
  EXPECT_EQ(r.ax, 19) << "the size of the block";
  uint32_t at = buffer.Linear();
  EXPECT_EQ(m.mem.Read16(at), 19);
  EXPECT_EQ(m.mem.Read8(at + 2), 5) << "revision";
  // In memory the offset word comes first, at 4, with the segment at 6, while FarPtr takes the
  // segment first.
  FarPtr ident{m.mem.Read16(at + 6), m.mem.Read16(at + 4)};
  EXPECT_EQ(m.mem.ReadAsciiz(ident.Linear()), "Glintfield machine FOSSIL");
  EXPECT_EQ(m.mem.Read16(at + 8), FossilDriver::kReceiveSize);
  // The three bytes of "xyz" are waiting, so the free count is three below the size. The output is
  // empty, so its free count equals its size.
  EXPECT_EQ(m.mem.Read16(at + 10), FossilDriver::kReceiveSize - 3) << "free in the input";
  EXPECT_EQ(m.mem.Read16(at + 12), FossilDriver::kTransmitSize);
  EXPECT_EQ(m.mem.Read16(at + 14), FossilDriver::kTransmitSize);
  // Set by function 00h at the start of the test.
  EXPECT_EQ(m.mem.Read8(at + 18), 0xA3) << "the line byte";

  // With CX at 4 the copy covers offsets 0 to 3, so this marker sits on the first byte that must
  // stay untouched.
  m.mem.Write8(at + 4, 0xEE);
  r.ax = 0x1B00;
  r.cx = 4;
  m.Int(0x14, r);
  EXPECT_EQ(r.ax, 4);
  EXPECT_EQ(m.mem.Read8(at + 4), 0xEE) << "no more than CX bytes are written";
}

// --- the settings ---

class SerialDriverSettings : public testsupport::SettingsTest {
 protected:
  // These are the eight variables the tests below set; keep the list in step with them.
  SerialDriverSettings()
      : SettingsTest({"GLINTFIELD_FOSSIL1", "GLINTFIELD_FOSSIL2", "GLINTFIELD_DIGI1",
                      "GLINTFIELD_FOSSIL0", "GLINTFIELD_DIGI256", "GLINTFIELD_FOSSILX",
                      "GLINTFIELD_FOSSIL01", "GLINTFIELD_DIGI"}) {}
};

TEST_F(SerialDriverSettings, BadNamesAndTwoDriversOnOnePortAreRefused) {
  // FOSSIL settings count from 1 and Digiboard settings use the port number itself, so FOSSIL2 and
  // DIGI1 both claim port 1 and clash. The other cases are a FOSSIL number of 0, a letter, a
  // leading zero, a port above 255 and a missing number.
  struct Case {
    const char* variable;
    const char* also;  // a second setting, or nullptr
    const char* named;  // what the error names
  } cases[] = {
      {"GLINTFIELD_FOSSIL0", nullptr, "GLINTFIELD_FOSSIL0"},
      {"GLINTFIELD_FOSSILX", nullptr, "GLINTFIELD_FOSSILX"},
      {"GLINTFIELD_FOSSIL01", nullptr, "GLINTFIELD_FOSSIL01"},
      {"GLINTFIELD_DIGI256", nullptr, "GLINTFIELD_DIGI256"},
      {"GLINTFIELD_DIGI", nullptr, "GLINTFIELD_DIGI"},
      {"GLINTFIELD_FOSSIL2", "GLINTFIELD_DIGI1", "GLINTFIELD_DIGI1 and GLINTFIELD_FOSSIL2"},
  };
  for (const Case& c : cases) {
    setenv(c.variable, "none", 1);
    if (c.also) setenv(c.also, "none", 1);
    // Apply returns the error text, which is empty when the settings were accepted.
    std::string error = Apply();
    EXPECT_NE(error.find(c.named), std::string::npos) << "case=" << c.variable << " " << error;
    // Removed after each case, since a leftover bad name would make the next Apply fail for the
    // wrong reason.
    unsetenv(c.variable);
    if (c.also) unsetenv(c.also);
  }
  setenv("GLINTFIELD_FOSSIL1", "nowhere:1", 1);
  EXPECT_NE(Apply().find("GLINTFIELD_FOSSIL1"), std::string::npos) << "a bad line";
}

TEST_F(SerialDriverSettings, AFossilAndADigiboardAnswerTheirOwnPorts) {
  setenv("GLINTFIELD_FOSSIL1", "none", 1);
  setenv("GLINTFIELD_DIGI1", "none", 1);
  ASSERT_EQ(Apply(), "");
  EXPECT_EQ(IntWith(0x14, 0x0400, 0, 0, 0).ax, 0x1954) << "-f1: FOSSIL port 0";
  EXPECT_NE(IntWith(0x14, 0x0400, 0, 0, 1).ax, 0x1954) << "port 1 is the Digiboard's";
  EXPECT_EQ(IntWith(0x14, 0x1B00, 0, 0, 1).bx, 8192) << "-d1: Digiboard port 1";
  // A line set to "none" has no carrier, so bit 7 stays clear.
  EXPECT_EQ(IntWith(0x14, 0x0300, 0, 0, 1).al() & 0x80, 0) << "nothing plugged in";
  EXPECT_EQ(IntWith(0x14, 0x0400, 0x55, 0, 2).bx, 0x55) << "no driver on port 2";
}

}  // namespace
