// The door's own UART driver on the machine's UART model, with an in-memory line.
#include "comm/internal_uart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/console.h"
#include "platform/pic.h"
#include "platform/uart.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

using platform::Uart;
using testsupport::MemoryLine;

constexpr uint16_t kCom1 = 0x3F8;

class InternalUartTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    comm::InstallPortService();
  }
  void TearDown() override {
    comm::ClosePort();
    uart.reset();
    MachineTest::TearDown();
  }
  // A UART at base and irq on the line; port 1 of the table points at it.
  void Plug(Uart::Model model = Uart::Model::k16550A, uint16_t base = kCom1, int irq = 4) {
    uart = std::make_unique<Uart>(m, base, irq, &line, model);
    comm::ConfigurePort(1, base, uint16_t(irq), comm::InternalUart, 1);
  }
  void Open(uint8_t speed = 5, uint16_t buffered = 32, uint8_t flow = 0) {
    comm::OpenPort(1, speed, buffered, flow);
  }
  // Lets the machine run its safe points until the line has nothing more to give.
  void Settle() {
    for (int i = 0; i < 2000 && (line.Available() > 0 || i < 10); ++i) m.Pump();
  }
  std::string ReadAllFromDoor() {
    std::string s;
    while (comm::CharReady()) s += char(comm::ReadChar());
    return s;
  }
  uint8_t Mcr() { return m.In(kCom1 + 4); }

  MemoryLine line;
  std::unique_ptr<Uart> uart;
  comm::InternalUartDriver& driver = comm::internalUart;
};

TEST_F(InternalUartTest, OpeningSetsTheLineUpAndClosingLeavesTheCallerConnected) {
  Plug();
  uint8_t maskBefore = m.In(0x21);
  Open(8, 32, 1);
  EXPECT_EQ(uart->BitsPerSecond(), 19200u);
  EXPECT_EQ(line.speed, 19200u);
  EXPECT_EQ(m.In(kCom1 + 3), 0x03) << "8N1, divisor latch off";
  EXPECT_EQ(Mcr() & 0x0B, 0x0B) << "DTR, RTS and OUT2";
  EXPECT_EQ(m.In(kCom1 + 1), 0x0B) << "received, empty and modem status with flow control";
  EXPECT_EQ(comm::portDriver.fifoPresent, 1);
  EXPECT_EQ(m.In(0x21) & 0x10, 0) << "IRQ 4 unmasked";
  EXPECT_EQ(comm::portDriver.portOpen, 1);

  comm::ClosePort();
  EXPECT_TRUE(line.dtr) << "closing never hangs up";
  EXPECT_EQ(Mcr() & 0x0B, 0x0B);
  EXPECT_EQ(m.In(kCom1 + 1), 0) << "the UART's interrupts are off";
  EXPECT_EQ(m.In(0x21), maskBefore) << "masked again, as it was";
}

TEST_F(InternalUartTest, InterruptEnableFollowsBufferingAndFlowControl) {
  struct Case {
    uint16_t buffered;
    uint8_t flow;
    uint8_t ier;
  } cases[] = {{0, 0, 0x01}, {0, 1, 0x01}, {32, 0, 0x03}, {32, 1, 0x0B}};
  for (const Case& c : cases) {
    Plug();
    Open(5, c.buffered, c.flow);
    EXPECT_EQ(m.In(kCom1 + 1), c.ier) << "case=" << c.buffered << "/" << int(c.flow);
    comm::ClosePort();
  }
}

TEST_F(InternalUartTest, SpeedCodesSetTheDivisor) {
  struct Case {
    uint8_t code;
    uint32_t bps;
  } cases[] = {{0, 110}, {5, 2400}, {9, 38400}, {10, 38400}, {13, 38400}, {14, 57600}};
  for (const Case& c : cases) {
    Plug();
    Open(c.code);
    EXPECT_EQ(uart->BitsPerSecond(), c.bps) << "case=" << int(c.code);
    comm::ClosePort();
  }
}

TEST_F(InternalUartTest, BytesGoBothWaysThroughTheRingsOnBothModels) {
  for (Uart::Model model : {Uart::Model::k16550A, Uart::Model::k8250}) {
    Plug(model);
    Open();
    EXPECT_EQ(comm::portDriver.fifoPresent, model == Uart::Model::k16550A ? 1 : 0);
    line.Take();
    std::string text;
    for (int i = 0; i < 300; ++i) text += char('a' + i % 26);
    comm::WriteBlock(text);
    comm::DrainOutput();
    EXPECT_EQ(line.Take(), text);
    line.Send("The caller's keys\r");
    Settle();
    EXPECT_EQ(ReadAllFromDoor(), "The caller's keys\r");
    comm::ClosePort();
  }
}

TEST_F(InternalUartTest, WithoutBufferingEachCharacterGoesStraightToTheUart) {
  Plug();
  Open(5, 0, 0);
  comm::SendChar('Z');
  EXPECT_EQ(line.Take(), "Z") << "written at once, no ring in between";
  EXPECT_EQ(driver.txHead, driver.txTail);
  EXPECT_EQ(comm::OutputEmpty(), 1);
}

TEST_F(InternalUartTest, TheRingKeeps8191CharactersAndDropsThe8192nd) {
  Plug();
  Open();
  std::string sent;
  for (int i = 0; i < 8192; ++i) sent += char('A' + i % 26);
  line.Send(sent);
  Settle();
  EXPECT_EQ(comm::CharReady(), 1);
  std::string got = ReadAllFromDoor();
  ASSERT_EQ(got.size(), 8191u);
  EXPECT_EQ(got.substr(0, 8190), sent.substr(0, 8190));
}

TEST_F(InternalUartTest, FlowControlLowersRtsAt4095WaitingAndRaisesItBelow1023) {
  Plug();
  Open(8, 32, 1);
  line.Send(std::string(4094, 'x'));
  Settle();
  EXPECT_TRUE(Mcr() & 0x02) << "4094 waiting: RTS still up";
  line.Send("y");
  Settle();
  EXPECT_FALSE(Mcr() & 0x02) << "the 4095th: RTS down";
  EXPECT_EQ(driver.rtsRaised, 0);
  int read = 0;
  while ((Mcr() & 0x02) == 0) {
    comm::ReadChar();
    ++read;
  }
  EXPECT_EQ(4095 - read, 1022) << "RTS comes back when fewer than 1023 wait";
}

TEST_F(InternalUartTest, PeekShowsWhatReadWillTakeWithoutTakingIt) {
  Plug();
  Open();
  line.Send("AB");
  Settle();
  EXPECT_EQ(comm::PeekChar(0), 'A');
  EXPECT_EQ(comm::PeekChar(1), 'B');
  EXPECT_EQ(comm::ReadChar(), 'A');
  EXPECT_EQ(comm::PeekChar(0), 'B');
}

TEST_F(InternalUartTest, AnIrqAbove7IsUnmaskedOnTheSecondControllerAndBothGetTheirEoi) {
  Plug(Uart::Model::k16550A, 0x2A0, 10);
  uint8_t slaveMask = m.In(0xA1);
  ASSERT_TRUE(slaveMask & 0x04);
  Open();
  EXPECT_EQ(m.In(0xA1) & 0x04, 0) << "IRQ 10 is bit 2 of A1h";
  line.Send("hi");
  Settle();
  EXPECT_EQ(ReadAllFromDoor(), "hi") << "the handler on vector 72h took them";
  EXPECT_EQ(m.pic().slave.isr, 0) << "the slave's in-service bit was ended";
  EXPECT_EQ(m.pic().master.isr, 0) << "and the cascade's on the master";
  comm::ClosePort();
  EXPECT_EQ(m.In(0xA1), slaveMask);
}

TEST_F(InternalUartTest, AnIrqThatWasUnmaskedBeforeStaysUnmaskedAfterClose) {
  Plug(Uart::Model::k16550A, 0x2F8, 3);
  m.Out(0x21, uint8_t(m.In(0x21) & ~0x08));
  comm::ConfigurePort(1, 0x2F8, 3, comm::InternalUart, 2);
  Open();
  comm::ClosePort();
  EXPECT_EQ(m.In(0x21) & 0x08, 0);
}

TEST_F(InternalUartTest, ALostTransmitterInterruptDoesNotStallOutput) {
  // The far end holds the line while an answer waits in the ring, and the caller types
  // meanwhile: when the line frees, received data and transmitter-empty are pending
  // together, the handler serves the received data, the interrupt line stays high and
  // the 8259 sees no new edge. Waiting for the caller's next key starts the transmitter
  // again.
  Plug();
  Open();
  line.Take();
  line.room = 0;
  std::string answer(2000, '#');
  comm::WriteBlock(answer);
  ASSERT_NE(driver.txHead, driver.txTail) << "held in the ring";
  line.Send("k");
  line.room = 1 << 20;
  for (int i = 0; i < 20; ++i) m.Pump();
  ASSERT_NE(driver.txHead, driver.txTail) << "the transmitter's interrupt was lost";
  EXPECT_EQ(comm::CharReady(), 1);
  EXPECT_EQ(comm::ReadChar(), 'k');
  comm::CharReady();
  EXPECT_EQ(driver.txHead, driver.txTail) << "waiting for a key sent the rest";
  EXPECT_EQ(line.Take(), answer);
}

TEST_F(InternalUartTest, TheCarrierIsTheLinesAndDrainGivesUpAfterFiveSeconds) {
  Plug();
  Open();
  EXPECT_EQ(comm::CarrierDetect(), 1);
  line.carrier = false;
  m.Pump();
  EXPECT_EQ(comm::CarrierDetect(), 0);

  line.carrier = true;
  line.room = 0;  // a far end that takes nothing
  m.Pump();
  comm::WriteBlock(std::string(100, 'x'));
  int32_t start = host::SecondsOfDay();
  comm::DrainOutput();
  EXPECT_GE(host::SecondsSince(start), 4);
  EXPECT_LE(host::SecondsSince(start), 6);
  EXPECT_EQ(comm::OutputEmpty(), 0);
}

TEST_F(InternalUartTest, AHangUpWhileCtsIsLowDoesNotHoldTheDoor) {
  Plug();
  Open(8, 0, 1);  // unbuffered, flow control: SendChar waits for CTS
  line.cts = false;
  line.carrier = false;
  m.Pump();
  comm::SendChar('x');  // returns: nobody is there to wait for
  SUCCEED();
}

}  // namespace
