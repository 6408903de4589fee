// The door's own driver for a PC serial port (an 8250, 16450 or 16550 UART behind the
// 8259s): 8 data bits, no parity, one stop bit; an interrupt handler fills an 8 KB
// receive ring and empties a 4 KB transmit ring (or the door writes the UART directly
// when output buffering is off); the 16550's FIFO is used when there is one; RTS/CTS
// flow control when asked. The port's addresses and IRQ come from its port table row.
//
// The handler serves one cause per interrupt and does not loop on the identification
// register; the foreground makes up for a cause lost that way (CharReady also looks at
// data ready, ReadChar reads the UART itself when the ring is empty, SendChar and
// OutputEmpty restart a transmitter whose empty interrupt never came).
//
// With RTS/CTS flow control the modem may hold CTS low for as long as it likes: only
// SendChar waits for it (and not for a caller who is gone, nor longer than the port's
// stall limit: OutputWait); OutputEmpty, and so CharReady and the drain of ClosePort,
// never do.
#pragma once
#include <array>
#include <cstdint>

#include "comm/port_service.h"
#include "platform/core/memory.h"

namespace comm {

// Divisors for a UART clock of 115200 Hz, by speed code.
inline constexpr uint16_t DivisorTable[15] = {1047, 768, 384, 192, 96, 48, 24, 12,
                                              6,    3,   3,   3,   3,  3,  2};

class InternalUartDriver : public PortBackEnd {
 public:
  void Open() override;
  void Close() override;
  uint8_t CarrierDetect() override;
  void DropDtr() override;
  uint8_t CharReady() override;
  uint8_t ReadChar() override;
  void SendChar(uint8_t c) override;
  void PauseOutput() override;
  void ResumeOutput() override;
  void PurgeInput() override;
  void PurgeOutput() override;
  uint8_t OutputEmpty() override;
  bool OutputWaiting() override;  // in the ring, or in the UART
  uint32_t OutputTaken() override { return txSent; }
  void RtsOff() override;
  void RtsOn() override;
  uint8_t PeekChar(uint16_t distance) override;

  // The two interrupt handlers; only one is installed at a time.
  void UartInterruptHandler();
  void UartFifoInterruptHandler();

  std::array<uint8_t, 8192> RxRing{};
  uint16_t rxHead = 0, rxTail = 0;
  std::array<uint8_t, 4096> TxRing{};
  uint16_t txHead = 0, txTail = 0;
  uint16_t txMask = 0;
  uint8_t txIdle = 1;
  uint8_t rtsRaised = 1;
  uint16_t savedTxTail = 0;
  // Bytes written to the UART's transmitter so far (a count that wraps): it takes the
  // next ones only as the far end takes what it holds.
  uint32_t txSent = 0;
  uint8_t irqWasEnabled = 0;
  uint8_t savedVectorNumber = 0;
  platform::FarPtr savedVector;

 private:
  void Serve(int burst);  // what both handlers do, with their burst size
  void StoreReceived();  // one byte from the data register into the ring
  bool SendNext();       // one byte from the ring to the UART, when allowed
  void Transmit(uint8_t c);  // one byte to the UART's transmitter
  void EndOfInterrupt();
  bool ClearToSend();
  bool HoldingRegisterEmpty();
  // Each false when the wait gave up (OutputWait): the character is not sent.
  bool WaitForCts();
  bool WaitForHoldingRegister();
  void SetModemControlBit(uint8_t bit, bool on);
};

// The one internal UART back-end; the port service plugs it in at installation.
extern InternalUartDriver internalUart;

}  // namespace comm
