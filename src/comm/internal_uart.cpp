#include "comm/internal_uart.h"

#include "host/multitasker.h"
#include "platform/core/machine.h"

namespace comm {

InternalUartDriver internalUart;

namespace {

using platform::machine;

// Register values.
constexpr uint8_t kLcrDivisorAccess = 0x80;
constexpr uint8_t kLcr8N1 = 0x03;
constexpr uint8_t kFcrFifoOnTrigger14 = 0xC9;  // FIFO on, DMA mode bit, trigger at 14
constexpr uint8_t kFcrClearFifoOff = 0x06;
constexpr uint8_t kMcrDtrRtsOut2 = 0x0B;
constexpr uint8_t kMcrDtr = 0x01;
constexpr uint8_t kMcrRts = 0x02;
constexpr uint8_t kIerReceived = 0x01;
constexpr uint8_t kIerReceivedAndEmpty = 0x03;
constexpr uint8_t kIerReceivedEmptyAndModem = 0x0B;
// Bits read.
constexpr uint8_t kLsrDataReady = 0x01;
constexpr uint8_t kLsrHoldingEmpty = 0x20;
constexpr uint8_t kMsrCtsChanged = 0x01;
constexpr uint8_t kMsrCts = 0x10;
constexpr uint8_t kMsrDcd = 0x80;
constexpr uint8_t kIirCause = 0x06;
constexpr uint8_t kIirReceived = 0x04;
constexpr uint8_t kIirHoldingEmpty = 0x02;
constexpr uint8_t kIirFifoBits = 0xC0;

constexpr uint16_t kRxMask = 0x1FFF;
constexpr uint16_t kTxBufferedMask = 0x0FFF;
constexpr int kFifoBurst = 14;
constexpr uint16_t kRtsLowRoom = 4096;    // RTS goes down with this little room left
constexpr uint16_t kRtsHighRoom = 0x1C00;  // and comes back with more than this
constexpr int16_t kSettleTicks = 2;
constexpr int16_t kDtrDropTicks = 6;
constexpr uint16_t kHoldingPollMicroseconds = 1000;
constexpr int kHoldingPolls = 100;  // a character at 110 bits per second takes 91 ms

uint8_t In(uint16_t port) { return machine().In(port); }
void Out(uint16_t port, uint8_t value) { machine().Out(port, value); }
void Cli() { machine().Cli(); }
void Sti() { machine().Sti(); }

uint8_t VectorOfIrq(uint16_t irq) { return irq < 8 ? uint8_t(0x08 + irq) : uint8_t(0x70 + irq - 8); }
uint16_t MaskPortOfIrq(uint16_t irq) { return irq < 8 ? 0x21 : 0xA1; }
uint8_t MaskBitOfIrq(uint16_t irq) { return uint8_t(1 << (irq & 7)); }

}  // namespace

// --- helpers ---

bool InternalUartDriver::ClearToSend() { return In(portDriver.modemStatusPort) & kMsrCts; }

bool InternalUartDriver::HoldingRegisterEmpty() {
  return In(portDriver.lineStatusPort) & kLsrHoldingEmpty;
}

bool InternalUartDriver::WaitForCts() {
  if (!portDriver.flowControl) return true;
  // A caller who hangs up while the modem holds CTS low must not hold the door for
  // ever: without a carrier the byte goes out to nobody.
  OutputWait wait;
  while (!ClearToSend() && CarrierDetect()) {
    if (!wait.Turn()) return false;
  }
  return true;
}

bool InternalUartDriver::WaitForHoldingRegister() {
  // The register empties at the line's pace: pauses of a millisecond for as long as a
  // character takes at the slowest speed. Past that the far end is holding the line.
  for (int i = 0; i < kHoldingPolls; ++i) {
    if (HoldingRegisterEmpty()) return true;
    host::PauseMicroseconds(kHoldingPollMicroseconds);
  }
  OutputWait wait;
  while (!HoldingRegisterEmpty()) {
    if (!wait.Turn()) return false;
  }
  return true;
}

void InternalUartDriver::SetModemControlBit(uint8_t bit, bool on) {
  uint8_t mcr = In(portDriver.modemControlPort);
  Out(portDriver.modemControlPort, on ? uint8_t(mcr | bit) : uint8_t(mcr & ~bit));
}

// --- open and close ---

void InternalUartDriver::Open() {
  PortDriver& d = portDriver;
  platform::Machine& m = machine();
  d.eoiCommand = uint8_t(0x60 + (d.irq & 7));

  uint16_t divisor = DivisorTable[d.speed < 15 ? d.speed : 0];
  Out(d.lineControlPort, kLcrDivisorAccess);
  Out(d.interruptEnablePort, uint8_t(divisor >> 8));
  Out(d.divisorLowPort, uint8_t(divisor & 0xFF));
  Out(d.lineControlPort, kLcr8N1);

  Out(d.fifoControlPort, kFcrFifoOnTrigger14);
  d.fifoPresent = (In(d.fifoControlPort) & kIirFifoBits) ? 1 : 0;

  Cli();
  savedVectorNumber = VectorOfIrq(d.irq);
  savedVector = m.GetVector(savedVectorNumber);
  platform::FarPtr handler = m.AddHandler([this](platform::Regs&) {
    if (portDriver.fifoPresent) {
      UartFifoInterruptHandler();
    } else {
      UartInterruptHandler();
    }
  });
  m.SetVector(savedVectorNumber, handler);
  Sti();

  txMask = d.outputBuffered ? kTxBufferedMask : 0;
  rxHead = rxTail = txHead = txTail = 0;
  txIdle = 1;
  rtsRaised = 1;

  Out(d.interruptEnablePort, 0);
  Out(d.modemControlPort, kMcrDtrRtsOut2);
  host::WaitTicks(kSettleTicks);

  uint16_t maskPort = MaskPortOfIrq(d.irq);
  uint8_t mask = In(maskPort);
  irqWasEnabled = (mask & MaskBitOfIrq(d.irq)) == 0;
  Out(maskPort, uint8_t(mask & ~MaskBitOfIrq(d.irq)));

  if (d.fifoPresent) Out(d.fifoControlPort, kFcrFifoOnTrigger14);
  uint8_t ier = !d.outputBuffered  ? kIerReceived
                : d.flowControl    ? kIerReceivedEmptyAndModem
                                   : kIerReceivedAndEmpty;
  Out(d.interruptEnablePort, ier);
}

void InternalUartDriver::Close() {
  PortDriver& d = portDriver;
  if (d.flowControl && !rtsRaised) {
    rtsRaised = 1;
    SetModemControlBit(kMcrRts, true);
  }
  DrainOutput();
  d.portOpen = 0;
  if (d.fifoPresent) Out(d.fifoControlPort, kFcrClearFifoOff);
  Out(d.interruptEnablePort, 0);
  if (!irqWasEnabled) {
    uint16_t maskPort = MaskPortOfIrq(d.irq);
    Out(maskPort, uint8_t(In(maskPort) | MaskBitOfIrq(d.irq)));
  }
  Cli();
  machine().SetVector(savedVectorNumber, savedVector);
  Sti();
  // DTR, RTS and OUT2 stay as they are: closing does not hang up.
}

// --- the interrupt handlers ---

void InternalUartDriver::StoreReceived() {
  RxRing[rxHead] = In(portDriver.dataPort);
  rxHead = (rxHead + 1) & kRxMask;
  // A full ring drops the byte just stored: the next one overwrites its slot.
  if (rxHead == rxTail) rxHead = (rxHead - 1) & kRxMask;
  if (portDriver.flowControl && rtsRaised) {
    uint16_t room = rxTail > rxHead ? uint16_t(rxTail - rxHead - 1)
                                    : uint16_t(0x2000 - (rxHead - rxTail) - 1);
    if (room <= kRtsLowRoom) {
      SetModemControlBit(kMcrRts, false);
      rtsRaised = 0;
    }
  }
}

bool InternalUartDriver::SendNext() {
  if (txTail == txHead) return false;
  if (portDriver.flowControl && !ClearToSend()) return false;
  Transmit(TxRing[txTail]);
  txTail = (txTail + 1) & txMask;
  txIdle = 0;
  return true;
}

void InternalUartDriver::Transmit(uint8_t c) {
  Out(portDriver.dataPort, c);
  ++txSent;
}

void InternalUartDriver::EndOfInterrupt() {
  uint16_t irq = portDriver.irq;
  if (irq < 8) {
    Out(0x20, uint8_t(0x60 + irq));
  } else {
    Out(0xA0, uint8_t(0x60 + irq - 8));
    Out(0x20, 0x62);  // the cascade, line 2
  }
}

void InternalUartDriver::UartInterruptHandler() { Serve(1); }

void InternalUartDriver::UartFifoInterruptHandler() { Serve(kFifoBurst); }

// One cause per interrupt. burst is 1 for a UART without FIFO; the FIFO handler takes
// up to 14 received bytes while data is ready and sends up to 14 in a row.
void InternalUartDriver::Serve(int burst) {
  switch (In(portDriver.fifoControlPort) & kIirCause) {
    case kIirReceived: {
      int taken = 0;
      do {
        StoreReceived();
        ++taken;
      } while (taken < burst && (In(portDriver.lineStatusPort) & kLsrDataReady));
      break;
    }
    case kIirHoldingEmpty:
      txIdle = 1;
      for (int i = 0; i < burst && SendNext(); ++i) {
      }
      break;
    default: {  // modem status: CTS came back
      uint8_t msr = In(portDriver.modemStatusPort);
      if ((msr & kMsrCts) && (msr & kMsrCtsChanged)) {
        if (HoldingRegisterEmpty()) {
          SendNext();
        } else {
          txIdle = 1;
        }
      }
      break;
    }
  }
  EndOfInterrupt();
  Sti();
}

// --- the operations ---

uint8_t InternalUartDriver::CarrierDetect() {
  return (In(portDriver.modemStatusPort) & kMsrDcd) ? 1 : 0;
}

void InternalUartDriver::DropDtr() {
  SetModemControlBit(kMcrDtr, false);  // RTS and OUT2 stay
  host::WaitTicks(kDtrDropTicks);
}

uint8_t InternalUartDriver::CharReady() {
  // The caller's key may be what the door waits for while output it sent last sits in
  // the ring behind a lost transmitter interrupt: start the transmitter again first
  // (OutputEmpty never waits, so neither does the door's key wait).
  OutputEmpty();
  if (rxTail != rxHead) return 1;
  return (In(portDriver.lineStatusPort) & kLsrDataReady) ? 1 : 0;
}

uint8_t InternalUartDriver::ReadChar() {
  Cli();
  if (rxTail == rxHead) {  // the interrupt was lost: take the byte from the UART
    RxRing[rxHead] = In(portDriver.dataPort);
    rxHead = (rxHead + 1) & kRxMask;
  }
  uint8_t c = RxRing[rxTail];
  rxTail = (rxTail + 1) & kRxMask;
  if (!rtsRaised) {
    uint16_t room = rxTail > rxHead ? uint16_t(rxTail - rxHead - 1)
                                    : uint16_t(kRxMask - (rxHead - rxTail));
    if (room > kRtsHighRoom) {
      rtsRaised = 1;
      SetModemControlBit(kMcrRts, true);
    }
  }
  Sti();
  return c;
}

void InternalUartDriver::SendChar(uint8_t c) {
  PortDriver& d = portDriver;
  if (txMask == 0) {  // unbuffered: straight to the UART
    if (WaitForCts() && WaitForHoldingRegister()) Transmit(c);
    return;
  }
  bool stored = false;
  OutputWait wait;
  do {
    // A transmitter whose empty interrupt never came is idle all the same.
    Cli();
    if (!txIdle && HoldingRegisterEmpty()) {
      In(d.fifoControlPort);  // clears a pending transmitter-empty cause
      txIdle = 1;
    }
    bool full = !txIdle && ((txHead + 1) & txMask) == txTail;
    Sti();
    if (full) {
      if (!wait.Turn()) return;
      continue;
    }
    Cli();
    if (((txHead + 1) & txMask) != txTail) {
      TxRing[txHead] = c;
      txHead = (txHead + 1) & txMask;
      stored = true;
    }
    Sti();
    if (txIdle || HoldingRegisterEmpty()) {  // start the transmitter
      if (!WaitForCts()) return;
      Cli();
      if (txTail != txHead && HoldingRegisterEmpty()) {
        Transmit(TxRing[txTail]);
        txTail = (txTail + 1) & txMask;
        txIdle = 0;
      }
      Sti();
    }
  } while (!stored);
}

void InternalUartDriver::PauseOutput() {
  if (txMask == 0) return;
  Cli();
  savedTxTail = txTail;
  txTail = txHead;  // the ring looks empty, so the handler stops sending
  Sti();
}

void InternalUartDriver::ResumeOutput() {
  if (txMask == 0) return;
  Cli();
  txTail = savedTxTail;
  txIdle = 1;
  if (txTail == txHead) {
    Sti();
    return;
  }
  txHead = (txHead - 1) & txMask;
  uint8_t c = TxRing[txHead];
  Sti();
  SendChar(c);  // stored again, and the transmitter started
}

void InternalUartDriver::PurgeInput() {
  Cli();
  rxTail = rxHead;
  if (portDriver.flowControl && !rtsRaised) {
    rtsRaised = 1;
    SetModemControlBit(kMcrRts, true);
  }
  Sti();
}

void InternalUartDriver::PurgeOutput() {
  if (txMask == 0) return;
  Cli();
  txHead = txTail;
  txIdle = HoldingRegisterEmpty() ? 1 : 0;
  Sti();
}

uint8_t InternalUartDriver::OutputEmpty() {
  if (txMask == 0) return 1;
  if (!txIdle) txIdle = HoldingRegisterEmpty() ? 1 : 0;
  // A transmitter whose empty interrupt never came is started again, but only while
  // the modem lets us send: with CTS low the modem-status interrupt starts it when CTS
  // comes back. Waiting here for CTS would hold the drain's five seconds and every key
  // wait for as long as the modem pleases.
  if (txIdle && txTail != txHead && (!portDriver.flowControl || ClearToSend())) {
    Cli();
    txIdle = HoldingRegisterEmpty() ? 1 : 0;
    if (txIdle) SendNext();
    Sti();
  }
  return txHead == txTail ? 1 : 0;
}

bool InternalUartDriver::OutputWaiting() { return !OutputEmpty() || !HoldingRegisterEmpty(); }

void InternalUartDriver::RtsOff() { SetModemControlBit(kMcrRts, false); }

void InternalUartDriver::RtsOn() { SetModemControlBit(kMcrRts, true); }

uint8_t InternalUartDriver::PeekChar(uint16_t distance) {
  Cli();
  uint8_t c = RxRing[(rxTail + distance) & kRxMask];
  Sti();
  return c;
}

}  // namespace comm
