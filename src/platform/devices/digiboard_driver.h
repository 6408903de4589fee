// An emulated driver of a Digiboard intelligent serial board for one port on interrupt
// 14h: the BIOS-style send, receive and status calls and the board's extended calls a
// door makes, with the port in DX (1 for the board's first port). Calls not listed come
// back unchanged.
//
//   01h send AL without waiting -> AH line status, bit 7 set when there was no room
//   02h receive without waiting -> AL character, AH line status; AH bit 7 when none waits
//   03h status -> AH line status: bit 0 a character waits, 1 overrun, 5 room to send,
//       6 nothing left to send; AL modem status: bit 4 CTS, 5 DSR, 7 DCD
//   04h extended initialise: AL break (0), BH parity (0 none), BL stop bits (0 one),
//       CH word length (3 eight bits), CL rate: 0 110, 1 150, 2 300, 3 600, 4 1200,
//       5 2400, 6 4800, 7 9600, 8 19200, 9 38400, 0Ah 57600, 0Bh 76800, 0Ch 115200
//       -> AX status as 03h
//   08h peek -> AH 0, AL the next character (not taken); AX FFFFh when none waits
//   09h raise DTR and RTS; 0Bh lower DTR and RTS
//   0Eh write a block from ES:BX, CX characters, as many as fit -> AX characters queued
//   10h discard the input; 11h discard the output
//   12h -> AX room in the transmit buffer
//   13h clear the port's error state
//   17h AL 0 hold the output, AL 1 let it go again
//   18h AL 0 RTS down, AL 1 RTS up
//   1Bh -> BX the size of the receive buffer (AL 0) or the transmit buffer (AL 1)
//   1Ch the receive buffer's marks for RTS flow control: AL 1 low (BX), AL 2 high (BX)
//   1Eh handshaking, BL: bit 0 RTS flow control of the input, bit 1 output only while
//       CTS, bit 4 output only while DSR (BH, software handshaking, is not offered)
//   20h AL 1 obey the far end's XON/XOFF, AL 0 take them as characters
//   FCh receive without waiting -> AH 0, AL character; AX FFFFh when none waits
//   FDh -> CX characters in the receive buffer (AL 0) or left to send (AL 1)
#pragma once
#include <cstdint>

#include "platform/devices/serial_driver.h"

namespace platform {

class DigiboardDriver : public SerialDriver {
 public:
  static constexpr size_t kReceiveSize = 8192;
  static constexpr size_t kTransmitSize = 4096;

  DigiboardDriver(Machine& m, Line* line);
  void Interrupt14(Regs& r) override;

  BufferedPort& port() { return port_; }

 private:
  uint8_t LineStatus();
  uint8_t ModemStatus();
  uint16_t Status() { return uint16_t(LineStatus() << 8 | ModemStatus()); }
  // The calls of more than a line or two, one function each.
  uint8_t SendNoWait(uint8_t c);    // 01h
  void ReceiveNoWait(Regs& r);      // 02h
  void SetDtrAndRts(bool up);       // 09h up, 0Bh down
  void SetHandshaking(uint8_t bl);  // 1Eh

  BufferedPort port_;
};

}  // namespace platform
