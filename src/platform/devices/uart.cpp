#include "platform/devices/uart.h"

#include <algorithm>
#include <string>

#include "platform/line/line.h"

namespace platform {

namespace {

// Register offsets from the base address.
constexpr int kData = 0;          // RBR / THR, DLL while DLAB
constexpr int kInterruptEnable = 1;  // IER, DLM while DLAB
constexpr int kInterruptId = 2;   // IIR on read, FCR on write
constexpr int kLineControl = 3;
constexpr int kModemControl = 4;
constexpr int kLineStatus = 5;
constexpr int kModemStatus = 6;
constexpr int kScratch = 7;

// IER
constexpr uint8_t kIerReceivedData = 0x01;
constexpr uint8_t kIerThre = 0x02;
constexpr uint8_t kIerLineStatus = 0x04;
constexpr uint8_t kIerModemStatus = 0x08;
constexpr uint8_t kIerMask = 0x0F;

// IIR: the cause in bits 0-3, in priority order
constexpr uint8_t kIirNone = 0x01;
constexpr uint8_t kIirLineStatus = 0x06;
constexpr uint8_t kIirReceivedData = 0x04;
constexpr uint8_t kIirCharacterTimeout = 0x0C;
constexpr uint8_t kIirThre = 0x02;
constexpr uint8_t kIirModemStatus = 0x00;
constexpr uint8_t kIirFifosEnabled = 0xC0;

// FCR
constexpr uint8_t kFcrEnable = 0x01;
constexpr uint8_t kFcrClearReceive = 0x02;
constexpr uint8_t kFcrClearTransmit = 0x04;
constexpr int kFcrTriggerShift = 6;
constexpr uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

// LCR
constexpr uint8_t kLcrDlab = 0x80;

// MCR
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kMcrOut2 = 0x08;
constexpr uint8_t kMcrMask = 0x1F;  // DTR, RTS, OUT1, OUT2, loop-back

// LSR
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrThre = 0x20;
constexpr uint8_t kLsrTemt = 0x40;

// MSR
constexpr uint8_t kMsrDcts = 0x01;
constexpr uint8_t kMsrDdsr = 0x02;
constexpr uint8_t kMsrDdcd = 0x08;
constexpr uint8_t kMsrDeltas = 0x0F;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDsr = 0x20;
constexpr uint8_t kMsrDcd = 0x80;

constexpr uint32_t kUartClock = 115200;  // 1.8432 MHz / 16

// Nothing plugged in: no signals, nothing arrives, what is sent goes nowhere.
class NullLine : public Line {
 public:
  void Poll() override {}
  size_t Available() override { return 0; }
  size_t Read(uint8_t*, size_t) override { return 0; }
  size_t Room() override { return 16; }
  size_t Write(const uint8_t*, size_t n) override { return n; }
  bool OutputPending() override { return false; }
  bool Carrier() override { return false; }
  bool ClearToSend() override { return false; }
  bool DataSetReady() override { return false; }
  std::string Describe() const override { return "nothing"; }
};

NullLine nullLine;

}  // namespace

uint8_t Uart::Fifo::Pop() {
  uint8_t b = bytes[head];
  head = uint8_t((head + 1) % bytes.size());
  --count;
  return b;
}

Uart::Uart(Machine& m, uint16_t base, int irq, Line* line, Model model)
    : m_(m),
      base_(base),
      irq_(irq),
      line_(line ? line : &nullLine),
      model_(model),
      generation_(m.Generation()) {
  // The signals as they stand when the port appears are no change.
  SampleModemStatus();
  msr_ &= ~kMsrDeltas;
  ports_ = m_.AttachPorts(base_, 8, this);
  pump_ = m_.AddPump([this] { Service(); });
}

Uart::~Uart() {
  // Unplugged, the UART drives its IRQ line no more; a line left high would give the
  // next device on it no edge. After a machine reset the line is not ours any more.
  if (m_.Generation() != generation_) return;
  mcr_ &= ~kMcrOut2;
  UpdateInterrupt();
}

uint32_t Uart::BitsPerSecond() const { return divisor_ ? kUartClock / divisor_ : 0; }

bool Uart::Dlab() const { return lcr_ & kLcrDlab; }

// --- port bus ---

uint8_t Uart::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port - base_) {
    case kData: value = Dlab() ? uint8_t(divisor_) : ReadRbr(); break;
    case kInterruptEnable: value = Dlab() ? uint8_t(divisor_ >> 8) : ier_; break;
    case kInterruptId: value = ReadIir(); break;
    case kLineControl: value = lcr_; break;
    case kModemControl: value = mcr_; break;
    case kLineStatus: value = ReadLsr(); break;
    case kModemStatus: value = ReadMsr(); break;
    case kScratch: value = scr_; break;
  }
  UpdateInterrupt();
  return value;
}

void Uart::Out(uint16_t port, uint8_t value) {
  switch (port - base_) {
    case kData:
      if (Dlab())
        WriteDll(value);
      else
        WriteThr(value);
      break;
    case kInterruptEnable:
      if (Dlab())
        WriteDlm(value);
      else
        WriteIer(value);
      break;
    case kInterruptId: WriteFcr(value); break;
    case kLineControl: WriteLcr(value); break;
    case kModemControl: WriteMcr(value); break;
    case kScratch: scr_ = value; break;
    default: break;  // LSR and MSR: a factory test writes them, nobody else
  }
  UpdateInterrupt();
}

void Uart::Service() {
  line_->Poll();
  Transmit();
  bool arrived = Receive() > 0;
  // The receiver times out when a safe point passes with bytes below the trigger level
  // and nothing more arriving: the model's "four character times of silence". Not at
  // once: the interrupt line must drop when a handler has read below the trigger, or
  // the 8259 would see no edge for the timeout.
  if (!arrived && fifoEnabled_ && !rx_.Empty() && rx_.count < Trigger() &&
      line_->Available() == 0)
    timeoutPending_ = true;
  SampleModemStatus();
  UpdateInterrupt();
}

// --- registers ---

uint8_t Uart::ReadRbr() {
  Receive();
  if (!rx_.Empty()) {
    rbr_ = rx_.Pop();
    timeoutPending_ = false;  // a read restarts the timeout
  }
  // No refill here: the next batch arrives at the next safe point, so that the
  // interrupt line drops between batches and the 8259 sees each one.
  return rbr_;
}

void Uart::WriteThr(uint8_t value) {
  threPending_ = false;  // writing the holding register acknowledges THRE
  // A real transmitter takes a character's time before THRE comes back: the interrupt
  // line drops in between, and the 8259 sees the edge when it rises again.
  UpdateInterrupt();
  // A byte written to a full transmitter is lost, as on the chip.
  if (tx_.count < FifoSize()) tx_.Push(value);
  Transmit();
}

void Uart::WriteIer(uint8_t value) {
  uint8_t changed = (ier_ ^ value) & kIerMask;
  ier_ = value & kIerMask;
  // Turning THRE on while the transmitter is empty raises it at once, as a 16550 does.
  if (changed & kIerThre) threPending_ = (ier_ & kIerThre) && tx_.Empty();
}

uint8_t Uart::ReadIir() {
  uint8_t cause = Identify();
  // Reading THRE as the cause reported acknowledges it; the others stay until their
  // own register is read.
  if (cause == kIirThre) threPending_ = false;
  return cause | (fifoEnabled_ ? kIirFifosEnabled : 0);
}

void Uart::WriteFcr(uint8_t value) {
  if (model_ == Model::k8250) return;  // no FIFO control register: the write goes nowhere
  bool enable = value & kFcrEnable;
  bool hadBytes = !tx_.Empty();
  if (enable != fifoEnabled_) {
    // Switching between FIFO and character mode empties both FIFOs.
    fifoEnabled_ = enable;
    timeoutPending_ = false;
    rx_.Clear();
    tx_.Clear();
  }
  // The other bits take effect only in a write that enables the FIFOs.
  if (enable) {
    if (value & kFcrClearReceive) rx_.Clear();
    if (value & kFcrClearTransmit) tx_.Clear();
    rxTrigger_ = kTriggerLevels[value >> kFcrTriggerShift];
  }
  if (hadBytes && tx_.Empty()) TransmitterEmptied();
}

void Uart::WriteLcr(uint8_t value) {
  bool closingLatch = Dlab() && !(value & kLcrDlab);
  lcr_ = value;
  // The line hears of a new rate once the program has set both latch bytes.
  if (closingLatch && divisor_ != divisorSet_ && divisor_ != 0) {
    divisorSet_ = divisor_;
    line_->SetSpeed(BitsPerSecond());
  }
}

void Uart::WriteMcr(uint8_t value) {
  uint8_t changed = mcr_ ^ (value & kMcrMask);
  mcr_ = value & kMcrMask;
  if (changed & kMcrDtr) line_->SetDtr(mcr_ & kMcrDtr);
  if (changed & kMcrRts) line_->SetRts(mcr_ & kMcrRts);
  // OUT2 is seen by UpdateInterrupt; loop-back (bit 4) is kept but not modelled.
}

uint8_t Uart::ReadLsr() {
  Receive();
  uint8_t value = lineErrors_;
  lineErrors_ = 0;  // reading the line status clears its error bits
  if (!rx_.Empty()) value |= kLsrDataReady;
  if (tx_.Empty()) {
    value |= kLsrThre;
    if (!line_->OutputPending()) value |= kLsrTemt;
  }
  return value;
}

uint8_t Uart::ReadMsr() {
  SampleModemStatus();
  uint8_t value = msr_;
  msr_ &= ~kMsrDeltas;  // reading the modem status clears its deltas
  return value;
}

// --- between the registers and the line ---

void Uart::Transmit() {
  if (tx_.Empty()) return;
  size_t n = std::min<size_t>(tx_.count, line_->Room());
  if (n == 0) return;  // the far end holds us: THRE stays low
  uint8_t out[16];
  for (size_t i = 0; i < n; ++i) out[i] = tx_.bytes[(tx_.head + i) % tx_.bytes.size()];
  size_t taken = std::min(line_->Write(out, n), n);
  for (size_t i = 0; i < taken; ++i) tx_.Pop();
  if (tx_.Empty()) TransmitterEmptied();
}

size_t Uart::Receive() {
  // The receiver takes the next batch from the line once the program has read the
  // FIFO below its trigger level (in character mode: once the holding register is
  // empty), and fills it up to its size. A batch that refilled the FIFO while the
  // program is still reading it would keep the interrupt line high for good.
  if (rx_.count >= Trigger()) return 0;
  uint8_t in[16];
  size_t want = FifoSize() - rx_.count;
  size_t got = std::min(line_->Read(in, want), want);
  for (size_t i = 0; i < got; ++i) rx_.Push(in[i]);
  if (got > 0) timeoutPending_ = false;
  return got;
}

void Uart::TransmitterEmptied() {
  if (ier_ & kIerThre) threPending_ = true;
}

void Uart::SampleModemStatus() {
  uint8_t now = (line_->ClearToSend() ? kMsrCts : 0) | (line_->DataSetReady() ? kMsrDsr : 0) |
                (line_->Carrier() ? kMsrDcd : 0);
  uint8_t changed = (msr_ ^ now) & (kMsrCts | kMsrDsr | kMsrDcd);
  uint8_t deltas = msr_ & kMsrDeltas;
  if (changed & kMsrCts) deltas |= kMsrDcts;
  if (changed & kMsrDsr) deltas |= kMsrDdsr;
  if (changed & kMsrDcd) deltas |= kMsrDdcd;
  // Ring indicator (bit 6) and its trailing-edge delta never move: no line rings.
  msr_ = now | deltas;
}

uint8_t Uart::Identify() {
  if ((ier_ & kIerLineStatus) && lineErrors_) return kIirLineStatus;
  if (ier_ & kIerReceivedData) {
    if (rx_.count >= Trigger()) return kIirReceivedData;
    if (timeoutPending_ && !rx_.Empty()) return kIirCharacterTimeout;
  }
  if ((ier_ & kIerThre) && threPending_) return kIirThre;
  if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) return kIirModemStatus;
  return kIirNone;
}

void Uart::UpdateInterrupt() {
  // OUT2 gates the UART's interrupt output onto the bus.
  bool high = (mcr_ & kMcrOut2) && Identify() != kIirNone;
  if (high == irqHigh_) return;
  irqHigh_ = high;
  m_.SetIrqLine(irq_, high);
}

}  // namespace platform
