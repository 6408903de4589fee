// The door's own UART driver on the machine's UART model, with an in-memory line.
#include "comm/internal_uart.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/pic.h"
#include "platform/devices/uart.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"
#include "support/virtual_deadline.h"

namespace {

using platform::Uart;
using testsupport::MemoryLine;
using testsupport::RunsWithin;

constexpr uint16_t kCom1 = 0x3F8;

// n letters, a to z over and over: a lost or doubled byte shows where it happened.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('a' + i % 26);
  return s;
}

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
  // Lets the interrupts send what waits in the transmit ring.
  void SendOut() {
    for (int i = 0; i < 2000 && driver.txHead != driver.txTail; ++i) m.Pump();
  }
  std::string ReadAllFromDoor() {
    std::string s;
    while (comm::CharReady()) s += char(comm::ReadChar());
    return s;
  }
  uint8_t Mcr() { return m.In(kCom1 + 4); }
  // Output that waits in the transmit ring behind a modem holding CTS low: queued while
  // the far end held the transmitter, then CTS went down before the transmitter-empty
  // interrupt came. Only the first byte, in the UART already, reaches the line.
  void HoldBehindCts(const std::string& text) {
    line.Take();
    line.room = 0;
    comm::WriteBlock(text);
    line.cts = false;
    line.room = 1 << 20;
    Settle();
    ASSERT_EQ(line.Take(), text.substr(0, 1));
    ASSERT_NE(driver.txHead, driver.txTail);
  }
  // Fills the receive ring until flow control lowers RTS.
  void FillUntilRtsDrops() {
    line.Send(std::string(4095, 'x'));
    Settle();
    ASSERT_EQ(driver.rtsRaised, 0);
    ASSERT_FALSE(Mcr() & 0x02);
  }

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
    std::string text = Letters(300);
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
  std::string sent = Letters(8192);
  line.Send(sent);
  Settle();
  EXPECT_EQ(comm::CharReady(), 1);
  std::string got = ReadAllFromDoor();
  EXPECT_EQ(got, sent.substr(0, 8191));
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
  // again, with flow control too while CTS is up.
  for (uint8_t flow : {0, 1}) {
    Plug();
    Open(5, 32, flow);
    line.Take();
    line.room = 0;
    std::string answer(2000, '#');
    comm::WriteBlock(answer);
    ASSERT_NE(driver.txHead, driver.txTail) << "held in the ring; flow=" << int(flow);
    line.Send("k");
    line.room = 1 << 20;
    for (int i = 0; i < 20; ++i) m.Pump();
    ASSERT_NE(driver.txHead, driver.txTail) << "the transmitter's interrupt was lost; flow=" << int(flow);
    EXPECT_EQ(comm::CharReady(), 1) << "flow=" << int(flow);
    EXPECT_EQ(comm::ReadChar(), 'k') << "flow=" << int(flow);
    comm::CharReady();
    EXPECT_EQ(driver.txHead, driver.txTail) << "waiting for a key sent the rest; flow=" << int(flow);
    EXPECT_EQ(line.Take(), answer) << "flow=" << int(flow);
    comm::ClosePort();
  }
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
  int64_t took = 0;
  ASSERT_TRUE(RunsWithin(30, [] { comm::SendChar('x'); }, &took));
  EXPECT_LT(took, platform::kUsPerTick) << "nobody is there to wait for";
}

// --- RTS/CTS flow control ---

TEST_F(InternalUartTest, OutputWaitsWhileCtsIsLowAndTheModemStatusInterruptRestartsIt) {
  for (Uart::Model model : {Uart::Model::k16550A, Uart::Model::k8250}) {
    const char* name = model == Uart::Model::k8250 ? "8250" : "16550A";
    line = MemoryLine{};
    Plug(model);
    Open(8, 32, 1);
    std::string text = Letters(1000);
    HoldBehindCts(text);
    for (int i = 0; i < 10; ++i) m.Idle();
    EXPECT_EQ(line.Take(), "") << "held while CTS is low; case=" << name;
    line.cts = true;  // the modem takes more: nobody but the interrupt sends it
    SendOut();
    EXPECT_EQ(line.Take(), text.substr(1)) << "nothing lost or doubled; case=" << name;
    EXPECT_EQ(driver.txHead, driver.txTail) << "case=" << name;
    comm::ClosePort();
  }
}

TEST_F(InternalUartTest, WaitingForAKeyNeverWaitsForCts) {
  // GetKey asks CharReady on every pass, and must go on watching the time limit, the
  // inactivity limit and the local keyboard while the modem holds CTS low.
  Plug();
  Open(8, 32, 1);
  HoldBehindCts(std::string(100, '#'));
  uint8_t ready = 1;
  int64_t took = 0;
  ASSERT_TRUE(RunsWithin(30, [&] { ready = comm::CharReady(); }, &took));
  EXPECT_EQ(ready, 0);
  EXPECT_LT(took, platform::kUsPerTick);
  EXPECT_EQ(comm::OutputEmpty(), 0) << "the output still waits, and the answer says so";
  line.Send("k");
  Settle();
  ASSERT_TRUE(RunsWithin(30, [&] { ready = comm::CharReady(); }));
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(comm::ReadChar(), 'k');
  EXPECT_EQ(line.Take(), "") << "CTS is still low";
}

TEST_F(InternalUartTest, ClosingWhileCtsIsLowGivesUpAfterFiveSeconds) {
  // The caller's modem holds CTS low with the carrier up: the exit step still ends.
  Plug();
  Open(8, 32, 1);
  HoldBehindCts(std::string(100, '#'));
  int64_t took = 0;
  ASSERT_TRUE(RunsWithin(30, [] { comm::ClosePort(); }, &took));
  EXPECT_GE(took, 4 * platform::kUsPerSecond);
  EXPECT_LE(took, 6 * platform::kUsPerSecond);
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
  EXPECT_TRUE(line.dtr) << "closing never hangs up";
  EXPECT_EQ(Mcr() & 0x0B, 0x0B);
}

// --- the other operations ---

TEST_F(InternalUartTest, PauseSetsTheOutputAsideAndResumeSendsItOnce) {
  Plug();
  Open();
  std::string text = Letters(500);
  line.Take();
  line.room = 0;
  comm::WriteBlock(text);
  comm::PauseOutput();
  EXPECT_EQ(comm::OutputEmpty(), 1) << "the ring looks empty";
  line.room = 1 << 20;
  Settle();
  EXPECT_EQ(line.Take(), text.substr(0, 1)) << "only what the UART held already";
  comm::ResumeOutput();
  Settle();
  comm::DrainOutput();
  EXPECT_EQ(line.Take(), text.substr(1));
}

TEST_F(InternalUartTest, PurgeOutputDropsWhatWaitsInTheRing) {
  Plug();
  Open();
  line.Take();
  line.room = 0;
  comm::WriteBlock(std::string(500, 'z'));
  comm::PurgeOutput();
  EXPECT_EQ(comm::OutputEmpty(), 1);
  line.room = 1 << 20;
  Settle();
  comm::SendChar('!');
  comm::DrainOutput();
  EXPECT_EQ(line.Take(), "z!") << "the byte in the UART, then what was sent after";
}

TEST_F(InternalUartTest, PurgeInputEmptiesTheRingAndRaisesRtsThatFlowControlHeldLow) {
  Plug();
  Open(8, 32, 1);
  FillUntilRtsDrops();
  comm::PurgeInput();
  EXPECT_EQ(comm::CharReady(), 0);
  EXPECT_EQ(driver.rtsRaised, 1);
  EXPECT_TRUE(Mcr() & 0x02);
  EXPECT_TRUE(line.rts);
}

TEST_F(InternalUartTest, DropDtrHoldsItLowForSixTicksAndKeepsRtsAndOut2) {
  Plug();
  Open();
  uint32_t before = m.Ticks();
  comm::DropDtr();
  EXPECT_GE(m.Ticks() - before, 6u);
  EXPECT_LE(m.Ticks() - before, 7u);
  EXPECT_EQ(Mcr() & 0x0B, 0x0A) << "DTR stays low; RTS and OUT2 stay up";
  EXPECT_FALSE(line.dtr);
}

TEST_F(InternalUartTest, RtsOffAndOnMoveRtsButNotWhatFlowControlNoted) {
  Plug();
  Open(8, 32, 1);
  comm::RtsOff();
  EXPECT_FALSE(Mcr() & 0x02);
  EXPECT_EQ(driver.rtsRaised, 1);
  comm::RtsOn();
  FillUntilRtsDrops();
  comm::RtsOn();
  EXPECT_TRUE(Mcr() & 0x02);
  EXPECT_EQ(driver.rtsRaised, 0) << "flow control still counts RTS as held low";
}

TEST_F(InternalUartTest, TheFifoHandlerTakesUpTo14BytesPerInterrupt) {
  struct Case {
    const char* name;
    Uart::Model model;
    int receiveInterrupts;   // for 100 bytes in
    // For 100 bytes out: the first goes from the foreground, the other 99 from the
    // handler, and one more interrupt comes once the last has gone.
    int transmitInterrupts;
  } cases[] = {
      {"16550A", Uart::Model::k16550A, 8, 8 + 1},
      {"8250", Uart::Model::k8250, 100, 99 + 1},
  };
  for (const Case& c : cases) {
    line = MemoryLine{};
    Plug(c.model);
    Open();
    int interrupts = 0;
    platform::FarPtr doors;
    platform::Registration counter = m.HookVector(0x0C, [&](platform::Regs& r) {
      ++interrupts;
      m.Call(doors, r);
    }, &doors);
    std::string text = Letters(100);
    line.Send(text);
    // Only the handler reads the receiver: each batch reaches the 8259 as a new edge.
    for (int i = 0; i < 200 && driver.rxHead != text.size(); ++i) m.Idle();
    EXPECT_EQ(driver.rxHead, text.size()) << "case=" << c.name;
    EXPECT_EQ(interrupts, c.receiveInterrupts) << "case=" << c.name;
    EXPECT_EQ(ReadAllFromDoor(), text) << "case=" << c.name;

    interrupts = 0;
    line.Take();
    line.room = 0;
    comm::WriteBlock(text);
    line.room = 1 << 20;
    SendOut();
    for (int i = 0; i < 10; ++i) m.Pump();
    EXPECT_EQ(line.Take(), text) << "case=" << c.name;
    EXPECT_EQ(interrupts, c.transmitInterrupts) << "case=" << c.name;
    counter = {};
    comm::ClosePort();
  }
}

}  // namespace
