/*
 * Drives the emulated serial chip through its registers, as a DOS program would, with a MemoryLine
 * as the far end. Bytes given to line.Send wait there until the receiver takes them, and bytes
 * written to the THR come out in line.fromDevice as far as line.room allows. To reach a handler, a
 * cause must be enabled in IER, OUT2 must be set in MCR and the IRQ must be unmasked at the 8259.
 * Most tests poll the registers and the IRQ line, while UartDriverTest runs an interrupt handler
 * on the vector and checks whole transfers.
 */
#include "platform/devices/uart.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/pic.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

using platform::Regs;
using platform::Uart;

namespace {

constexpr uint16_t kBase = 0x3F8;
constexpr int kIrq = 4;
constexpr uint8_t kVector = 0x0C;  // IRQ 4

// Register offsets from the base, as the datasheet names them.
constexpr int kRbr = 0, kThr = 0, kDll = 0, kIer = 1, kDlm = 1, kIir = 2, kFcr = 2, kLcr = 3,
              kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

// A run of printable characters from '!' to 'z' that repeats after 90, so lost or reordered bytes
// show up in a comparison.
std::string Bytes(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += char('!' + i % 90);
  return s;
}

// A line whose far end has not taken everything yet.
class SlowLine : public testsupport::MemoryLine {
 public:
  bool pending = false;
  bool OutputPending() override { return pending; }
};

// Plugs a 16550A at port 3F8h and IRQ 4 for each test. A test that needs another model or line
// calls Plug again.
class UartTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    Plug(Uart::Model::k16550A);
  }
  void TearDown() override {
    // The chip was built on the machine, so it goes before the machine is torn down.
    uart.reset();
    MachineTest::TearDown();
  }
  void Plug(Uart::Model model, platform::Line* to = nullptr) {
    // The old chip goes first, so that two are not attached to the same ports and IRQ at once.
    uart.reset();
    uart = std::make_unique<Uart>(m, kBase, kIrq, to ? to : &line, model);
  }
  uint8_t Get(int reg) { return m.In(kBase + reg); }
  void Put(int reg, uint8_t v) { m.Out(kBase + reg, v); }
  // Looks at the request line going into the 8259, ahead of the mask and the in-service state, so
  // it shows what the chip asks for even when no handler runs.
  bool IrqLineHigh() { return m.pic().master.lines & (1 << kIrq); }
  // Polls the receiver as a program without interrupts would.
  std::string ReadAll() {
    std::string got;
    while (Get(kLsr) & 0x01) got += char(Get(kRbr));
    return got;
  }

  testsupport::MemoryLine line;
  std::unique_ptr<Uart> uart;
};

TEST_F(UartTest, IirReportsCausesInPriorityOrderAndEachClearsItsOwnWay) {
  Put(kMcr, 0x08);  // OUT2
  // The steps form one sequence: each starts from the state the one before left, so they cannot be
  // reordered. The IRQ is checked after the IIR read, which is why a lone THRE cause shows the
  // line low already.
  struct Step {
    const char* name;
    std::function<void()> act;
    uint8_t iir;
    bool irq;  // the IRQ line after the read
  };
  std::vector<Step> steps = {
      {"THRE enabled on an empty transmitter", [&] { Put(kIer, 0x0F); }, 0x02, false},
      {"the IIR read acknowledged THRE", [] {}, 0x01, false},
      {"data, THRE and a modem change at once",
       [&] {
         // Three causes are raised before IIR is read. The steps that follow must meet them by
         // priority: 0x04 for data, 0x02 for THRE, 0x00 for modem status, then 0x01 for none.
         line.cts = false;
         Put(kThr, 'x');
         line.Send("A");
         m.Pump();
       },
       0x04, true},
      {"reading IIR leaves received data", [] {}, 0x04, true},
      {"read RBR: THRE was not acknowledged by reads that reported data",
       [&] { EXPECT_EQ(Get(kRbr), 'A'); }, 0x02, true},
      {"then modem status", [] {}, 0x00, true},
      {"read MSR: nothing left", [&] { EXPECT_EQ(Get(kMsr) & 0x0F, 0x01); }, 0x01, false},
      {"THRE again after a byte left", [&] { Put(kThr, 'y'); }, 0x02, false},
      {"a THR write into a full line clears THRE",
       [&] {
         // Switching the THRE interrupt off and on with an empty transmitter raises the cause
         // anew.
         Put(kIer, 0x00);
         Put(kIer, 0x02);  // THRE pending again
         // Without room the 'z' stays in the holding register, so the transmitter is no longer
         // empty and the cause goes away.
         line.room = 0;
         Put(kThr, 'z');
       },
       0x01, false},
      {"room on the line: the byte leaves and THRE comes back",
       [&] {
         line.room = 100;
         m.Pump();
       },
       0x02, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Get(kIir), s.iir) << "case=" << s.name;
    EXPECT_EQ(IrqLineHigh(), s.irq) << "case=" << s.name;
  }
  EXPECT_EQ(line.Take(), "xyz");
}

TEST_F(UartTest, ReceiveFifoTriggerLevelsAndCharacterTimeout) {
  // The top two bits of FCR choose the trigger level, 1, 4, 8 or 14, and bit 0 turns the FIFOs on.
  // In IIR, 0xC0 marks FIFO mode, and a low digit of 4 means the trigger was reached, C a timeout
  // and 1 no cause. With 40 bytes sent the FIFO takes 16, which leaves 24 on the line.
  struct Case {
    const char* name;
    uint8_t fcr;
    int sent;
    uint8_t iir;
    size_t leftOnLine;
  } cases[] = {
      {"nothing arrived", 0xC1, 0, 0xC1, 0},
      {"trigger 1 reached", 0x01, 1, 0xC4, 0},
      {"below trigger 4: timeout", 0x41, 3, 0xCC, 0},
      {"trigger 4 reached", 0x41, 4, 0xC4, 0},
      {"below trigger 8: timeout", 0x81, 7, 0xCC, 0},
      {"trigger 8 reached", 0x81, 8, 0xC4, 0},
      {"below trigger 14: timeout", 0xC1, 13, 0xCC, 0},
      {"trigger 14 reached", 0xC1, 14, 0xC4, 0},
      {"more than the FIFO holds waits on the line", 0xC1, 40, 0xC4, 24},
      {"character mode has no timeout", 0x00, 1, 0x04, 0},
  };
  for (const Case& c : cases) {
    line = testsupport::MemoryLine{};
    Plug(Uart::Model::k16550A);
    Put(kFcr, c.fcr);
    Put(kIer, 0x01);
    std::string sent = Bytes(c.sent);
    line.Send(sent);
    m.Pump();
    EXPECT_EQ(Get(kIir), c.iir) << "case=" << c.name;
    EXPECT_EQ(line.toDevice.size(), c.leftOnLine) << "case=" << c.name;
    // Nothing is lost, whatever the receiver held at a time.
    EXPECT_EQ(ReadAll(), sent) << "case=" << c.name;
    EXPECT_EQ(Get(kIir) & 0x0F, 0x01) << "case=" << c.name;
  }
}

TEST_F(UartTest, FifoControlClearsTheFifosAndSwitchingModeEmptiesThem) {
  Put(kFcr, 0xC1);
  line.Send("hello");
  m.Pump();
  // Bit 1 added to 0xC1 clears the receive FIFO; further down, bit 2 makes 0xC5 and clears the
  // transmit FIFO.
  Put(kFcr, 0xC3);  // clear the receive FIFO
  // Bits 5 and 6 say the transmitter is empty, and the clear bit 0 says that no received byte is
  // left.
  EXPECT_EQ(Get(kLsr), 0x60);
  EXPECT_EQ(Get(kIir), 0xC1);

  line.room = 0;
  Put(kThr, 'a');
  Put(kThr, 'b');
  EXPECT_EQ(Get(kLsr) & 0x60, 0);
  Put(kFcr, 0xC5);  // clear the transmit FIFO
  EXPECT_EQ(Get(kLsr), 0x60);
  // Room now would let any leftover byte out, so the empty Take shows that both were discarded.
  line.room = 100;
  m.Pump();
  EXPECT_EQ(line.Take(), "");

  line.Send("xy");
  m.Pump();
  EXPECT_EQ(Get(kLsr) & 0x01, 0x01);
  Put(kFcr, 0x00);  // back to character mode
  // The 0xC0 bits are gone, so the FIFOs are off, and the two bytes they held no longer count as a
  // cause.
  EXPECT_EQ(Get(kIir), 0x01);
  EXPECT_EQ(ReadAll(), "");  // nothing new arrived since the switch
}

TEST_F(UartTest, DivisorLatchBehindDlabSetsTheLineSpeedOnceBothBytesAreIn) {
  // The rate is 115200 divided by the latch: 0x000C is 12 and gives 9600, and 0x0417 is 1047 and
  // gives 110 after rounding down.
  struct Case {
    const char* name;
    uint8_t dlm, dll;
    uint32_t bps;
  } cases[] = {
      {"110", 0x04, 0x17, 110},
      {"9600", 0x00, 0x0C, 9600},
      {"57600", 0x00, 0x02, 57600},
      {"115200", 0x00, 0x01, 115200},
  };
  for (const Case& c : cases) {
    line = testsupport::MemoryLine{};
    Plug(Uart::Model::k16550A);
    Put(kIer, 0x05);
    Put(kScr, 0x5A);
    // With bit 7 of LCR set, the first two registers are the divisor latch instead of RBR/THR and
    // IER. The checks below make sure that IER kept its value and that no latch byte was
    // transmitted.
    Put(kLcr, 0x80);
    Put(kDlm, c.dlm);
    Put(kDll, c.dll);
    EXPECT_EQ(Get(kDll), c.dll) << "case=" << c.name;
    EXPECT_EQ(Get(kDlm), c.dlm) << "case=" << c.name;
    EXPECT_EQ(line.speed, 0u) << "case=" << c.name;  // no half-set rate reaches the line
    // Clearing bit 7 is what passes the finished rate to the line.
    Put(kLcr, 0x03);
    EXPECT_EQ(line.speed, c.bps) << "case=" << c.name;
    EXPECT_EQ(uart->BitsPerSecond(), c.bps) << "case=" << c.name;
    EXPECT_EQ(Get(kLcr), 0x03) << "case=" << c.name;
    EXPECT_EQ(Get(kIer), 0x05) << "case=" << c.name;
    EXPECT_EQ(Get(kScr), 0x5A) << "case=" << c.name;
    EXPECT_EQ(line.Take(), "") << "case=" << c.name;  // the latch is not the THR
  }
}

TEST_F(UartTest, Out2GatesTheInterruptToTheVector) {
  int calls = 0;
  auto hook = m.HookVector(kVector, [&](Regs&) {
    ++calls;
    Get(kIir);
    // Reading the byte removes the cause, so the request line falls and a later byte can make a
    // new edge.
    Get(kRbr);
    m.Out(0x20, 0x60 + kIrq);
  });
  m.Out(0x21, m.In(0x21) & ~(1 << kIrq));
  Put(kIer, 0x01);
  Put(kMcr, 0x03);  // DTR and RTS, no OUT2
  line.Send("x");
  m.Pump();
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(IrqLineHigh());
  EXPECT_EQ(Get(kIir), 0x04);  // the cause is there, only the bus does not see it

  // OUT2 now lets the waiting cause through, and the handler runs during this write, without a
  // Pump.
  Put(kMcr, 0x0B);
  EXPECT_EQ(calls, 1);

  Put(kMcr, 0x03);
  line.Send("y");
  m.Pump();
  EXPECT_EQ(calls, 1);
}

TEST_F(UartTest, ModemStatusDeltasAndTheirInterrupt) {
  // The high digit of MSR holds the levels: 0x10 CTS, 0x20 DSR, 0x80 carrier. The low digit holds
  // the changes: 1, 2 and 8 for the same signals. A lost carrier takes DSR with it, so CTS alone
  // remains and the value is 0x10 + 0x08 + 0x02 = 0x1A.
  struct Case {
    const char* name;
    bool cts, carrier;
    uint8_t msr;
  } cases[] = {
      {"no change", true, true, 0xB0},
      {"CTS drops", false, true, 0xA1},
      {"carrier (and DSR) drops", true, false, 0x1A},
      {"all drop", false, false, 0x0B},
  };
  for (const Case& c : cases) {
    line = testsupport::MemoryLine{};
    Plug(Uart::Model::k16550A);
    Put(kIer, 0x08);
    Put(kMcr, 0x08);
    line.cts = c.cts;
    line.carrier = c.carrier;
    m.Pump();
    bool delta = c.msr & 0x0F;
    EXPECT_EQ(IrqLineHigh(), delta) << "case=" << c.name;
    EXPECT_EQ(Get(kIir), delta ? 0x00 : 0x01) << "case=" << c.name;
    EXPECT_EQ(Get(kMsr), c.msr) << "case=" << c.name;
    // The first read cleared the change bits, which also ends the interrupt; the levels stay.
    EXPECT_EQ(Get(kMsr), c.msr & 0xF0) << "case=" << c.name;
    EXPECT_EQ(Get(kIir), 0x01) << "case=" << c.name;
    EXPECT_FALSE(IrqLineHigh()) << "case=" << c.name;
  }
  // A signal that comes back is a change too.
  line.cts = true;
  m.Pump();
  // The last case left both signals down, so CTS returning gives its level 0x10 and its change bit
  // 0x01.
  EXPECT_EQ(Get(kMsr), 0x11);
}

TEST_F(UartTest, AFullLineHoldsTheTransmitterInsteadOfBuffering) {
  Put(kFcr, 0xC1);
  Put(kIer, 0x02);
  Put(kMcr, 0x08);
  EXPECT_EQ(Get(kIir), 0xC2);  // acknowledges the THRE of an empty transmitter
  line.room = 3;
  // Of the 20 bytes, 3 go straight to the line, 16 fill the FIFO and the last finds no space, so
  // 19 arrive in the end.
  for (char ch : Bytes(20)) Put(kThr, uint8_t(ch));
  EXPECT_EQ(line.fromDevice, Bytes(3));
  EXPECT_EQ(Get(kLsr), 0x00);
  EXPECT_EQ(Get(kIir), 0xC1);
  EXPECT_FALSE(IrqLineHigh());
  m.Pump();  // still no room
  EXPECT_EQ(Get(kLsr), 0x00);

  line.room = 100;
  m.Pump();
  // The FIFO held 16; what a program writes past a full FIFO is lost, as on the chip.
  EXPECT_EQ(line.Take(), Bytes(19));
  EXPECT_EQ(Get(kLsr), 0x60);
  // The emptied FIFO raised THRE again, though the earlier one had been acknowledged.
  EXPECT_TRUE(IrqLineHigh());
  EXPECT_EQ(Get(kIir), 0xC2);
}

TEST_F(UartTest, CharacterModeHoldsOneByteAndTemtWaitsForTheLine) {
  SlowLine slow;
  Plug(Uart::Model::k8250, &slow);
  slow.room = 0;
  Put(kThr, 'a');
  EXPECT_EQ(Get(kLsr), 0x00);
  slow.room = 10;
  // The pump moves the byte from the holding register to the line. The transmitter counts as
  // wholly empty, bit 6, only once the line reports nothing pending.
  slow.pending = true;
  m.Pump();
  EXPECT_EQ(Get(kLsr), 0x20);  // holding register empty, the line still sending
  slow.pending = false;
  // No pump comes before this read, so LSR asks the line for its state at the time of the read.
  EXPECT_EQ(Get(kLsr), 0x60);
  EXPECT_EQ(slow.Take(), "a");
}

TEST_F(UartTest, FifoDetectionFindsTheFifoOnlyOnThe16550A) {
  struct Case {
    const char* name;
    Uart::Model model;
    uint8_t iir;
    size_t heldOfThree;  // bytes the receiver takes from a line that has three
  } cases[] = {
      {"16550A", Uart::Model::k16550A, 0xC1, 3},
      {"8250", Uart::Model::k8250, 0x01, 1},
  };
  for (const Case& c : cases) {
    line = testsupport::MemoryLine{};
    Plug(c.model);
    Put(kFcr, 0xC9);
    // Asking for FIFOs and looking at the top two bits of IIR is how a program tells the chips
    // apart: the 8250 ignores FCR and leaves them clear.
    uint8_t iir = Get(kIir);
    EXPECT_EQ(iir, c.iir) << "case=" << c.name;
    EXPECT_EQ((iir & 0xC0) != 0, c.model == Uart::Model::k16550A) << "case=" << c.name;
    line.Send("abc");
    m.Pump();
    // The 8250 holds one byte, so the other two stay on the line until ReadAll makes place for
    // them.
    EXPECT_EQ(3 - line.toDevice.size(), c.heldOfThree) << "case=" << c.name;
    EXPECT_EQ(ReadAll(), "abc") << "case=" << c.name;
  }
}

TEST_F(UartTest, ModemControlReachesTheLineOnlyWhenWritten) {
  line.dtr = true;  // held up by whoever handed the line over
  Plug(Uart::Model::k16550A);
  EXPECT_TRUE(line.dtr);
  Put(kMcr, 0x0B);
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);
  // Bit 0 is DTR, bit 1 RTS and bit 3 OUT2, so going from 0x0B to 0x0A drops DTR alone.
  Put(kMcr, 0x0A);
  EXPECT_FALSE(line.dtr);
  EXPECT_TRUE(line.rts);
  EXPECT_EQ(Get(kMcr), 0x0A);
}

TEST_F(UartTest, NothingPluggedIn) {
  uart.reset();
  // Built directly because Plug takes a null line to mean the fixture's own.
  uart = std::make_unique<Uart>(m, kBase, kIrq, nullptr);
  Put(kIer, 0x0F);
  Put(kMcr, 0x0B);
  Get(kIir);  // the empty transmitter's THRE
  Put(kThr, 'x');
  Get(kIir);
  m.Pump();
  EXPECT_EQ(Get(kMsr), 0x00);
  // The written byte goes nowhere, yet the transmitter still reads as empty, so a program that
  // waits for it does not hang.
  EXPECT_EQ(Get(kLsr), 0x60);
  EXPECT_EQ(Get(kIir), 0x01);
  EXPECT_FALSE(IrqLineHigh());
}

TEST_F(UartTest, UnpluggedItLeavesTheIrqLineLow) {
  Put(kIer, 0x02);
  Put(kMcr, 0x08);
  ASSERT_TRUE(IrqLineHigh());
  uart.reset();
  // A removed chip must take its request with it, or the 8259 would keep seeing a line that
  // nothing can lower.
  EXPECT_FALSE(IrqLineHigh());
}

// The door's own driver, reduced: it opens the port, then its interrupt handler
// serves one cause per interrupt (received bytes into a ring, a transmitter-empty
// chain out of another) and ends with a specific EOI.
class UartDriverTest : public UartTest {
 protected:
  // Opens the port in the driver's order: rate, FIFO probe, handler, then OUT2 and the 8259 mask.
  // IER comes last because enabling THRE on an empty transmitter raises an interrupt at once, and
  // the handler must be in place by then.
  void Open(Uart::Model model) {
    Plug(model);
    Put(kLcr, 0x80);
    Put(kDlm, 0x00);
    Put(kDll, 0x0C);
    Put(kLcr, 0x03);
    Put(kFcr, 0xC9);
    // Nonzero on the 16550A alone; it decides how many bytes are moved per interrupt.
    fifo = Get(kIir) & 0xC0;
    handler = m.HookVector(kVector, [this](Regs&) { Interrupt(); });
    Put(kIer, 0x00);
    Put(kMcr, 0x0B);
    m.Out(0x21, m.In(0x21) & ~(1 << kIrq));
    if (fifo) Put(kFcr, 0xC9);
    Put(kIer, 0x03);
  }
  void Interrupt() {
    ++calls;
    // The mask also turns a FIFO timeout, 0x0C, into 0x04, so the tail of a burst below the
    // trigger is read like any other data. Values that match neither case go straight to the EOI.
    switch (Get(kIir) & 0x06) {
      case 0x04: {
        int taken = 0;
        do {
          received += char(Get(kRbr));
        } while (fifo && ++taken < 14 && (Get(kLsr) & 0x01));
        break;
      }
      case 0x02:
        // Set before sending, because SendNext clears it again when it has a byte. If the queue is
        // empty it stays true, and the next Send knows that it must restart the chain.
        txIdle = true;
        // The transmitter is empty here, so 14 bytes fit the 16-byte FIFO and one byte fits the
        // 8250.
        for (int n = 0; n < (fifo ? 14 : 1); ++n) SendNext();
        break;
    }
    m.Out(0x20, 0x60 + kIrq);
  }
  void SendNext() {
    if (toSend.empty()) return;
    Put(kThr, uint8_t(toSend.front()));
    toSend.erase(0, 1);
    txIdle = false;
  }
  // What the foreground does to start the chain, as the driver's SendChar does.
  void Send(const std::string& s) {
    // Interrupts stay off while the queue and txIdle are touched, since the handler changes both.
    m.Cli();
    toSend += s;
    // A byte is written here only when the chain has stopped and LSR bit 5 shows room; otherwise
    // the next THRE interrupt picks up the new text.
    if (txIdle && (Get(kLsr) & 0x20)) SendNext();
    m.Sti();
  }

  bool fifo = false;
  platform::Registration handler;
  int calls = 0;
  std::string received, toSend;
  bool txIdle = true;
};

TEST_F(UartDriverTest, HandlerOnTheVectorReceivesABurstInBatches) {
  struct Case {
    const char* name;
    Uart::Model model;
    // With batches of 14, seven interrupts take 98 of the 100 bytes and an eighth takes the last
    // two.
    int interrupts;  // the burst takes
  } cases[] = {
      {"16550A, up to 14 bytes per interrupt", Uart::Model::k16550A, 8},
      {"8250, a byte per interrupt", Uart::Model::k8250, 100},
  };
  for (const Case& c : cases) {
    line = testsupport::MemoryLine{};
    Open(c.model);
    // Open already caused a THRE interrupt, which must not count towards the burst.
    calls = 0;
    received.clear();
    std::string sent = Bytes(100);
    line.Send(sent);
    // Only the handler reads the receiver here: each batch must reach the 8259 as a
    // new edge.
    for (int i = 0; i < 10 && received.size() < sent.size(); ++i) m.Idle();
    EXPECT_EQ(received, sent) << "case=" << c.name;
    EXPECT_EQ(calls, c.interrupts) << "case=" << c.name;
    EXPECT_FALSE(IrqLineHigh()) << "case=" << c.name;
  }
}

TEST_F(UartDriverTest, TransmitChainStallsOnAFullLineAndResumesWhenItDrains) {
  for (Uart::Model model : {Uart::Model::k16550A, Uart::Model::k8250}) {
    const char* name = model == Uart::Model::k8250 ? "8250" : "16550A";
    line = testsupport::MemoryLine{};
    Open(model);
    // The far end takes 50 of the 300 bytes, so the chain stops with bytes in the transmitter and
    // the rest in toSend.
    line.room = 50;
    std::string sent = Bytes(300);
    Send(sent);
    EXPECT_EQ(line.fromDevice, Bytes(50)) << "case=" << name;
    EXPECT_EQ(Get(kLsr) & 0x20, 0) << "case=" << name;
    // The remaining 250 bytes need at least seven rounds at 40 each; the limit of 50 ends the loop
    // if the chain fails to resume.
    for (int i = 0; i < 50 && line.fromDevice.size() < sent.size(); ++i) {
      line.room += 40;  // the far end takes some
      m.Idle();
    }
    EXPECT_EQ(line.fromDevice, sent) << "case=" << name;
    EXPECT_TRUE(toSend.empty()) << "case=" << name;
  }
}

}  // namespace
