// An emulated FOSSIL driver for one port on interrupt 14h, answering the functions of
// the published FOSSIL revision 5 that a serial line has (the keyboard, screen,
// watchdog and reboot functions are left out: their calls come back unchanged). The
// program finds it with function 04h (AX = 1954h); every call names the port in DX,
// counted from 0.
//
//   00h set the line (AL: bits 7-5 the rate, 010 300 .. 111 9600, 000 19200, 001 38400;
//       the word length, parity and stop bits below are taken as given) -> AX status
//   01h send AL, waiting for room while a carrier is there -> AX status
//   02h receive, waiting for a character while a carrier is there -> AH 0, AL character
//   03h status -> AH: bit 0 a character waits, 1 overrun, 5 room to send, 6 nothing left
//       to send; AL: bit 3 always set, bit 7 carrier (DCD)
//   04h initialise (DTR and RTS up) -> AX 1954h, BL the highest function, BH revision 5
//   05h de-initialise (DTR as it is: the caller stays connected)
//   06h DTR: AL 1 up, AL 0 down
//   07h timer tick -> AL 1Ch, AH ticks per second, DX milliseconds per tick
//   08h wait until the output is sent (or the carrier is gone)
//   09h discard the output; 0Ah discard the input
//   0Bh send AL without waiting -> AX 1 queued, 0 no room
//   0Ch peek -> AH 0, AL the next character (not taken); AX FFFFh when none waits
//   0Fh flow control, AL: bit 0 obey the far end's XON/XOFF, bit 1 RTS/CTS (bit 3, sending
//       XON/XOFF, is not offered and ignored)
//   18h read a block into ES:DI, at most CX -> AX characters read
//   19h write a block from ES:DI, CX characters, as many as fit -> AX characters queued
//   1Bh driver information into ES:DI, at most CX bytes -> AX bytes written
#pragma once
#include <cstdint>
#include <string>

#include "platform/devices/serial_driver.h"

namespace platform {

class FossilDriver : public SerialDriver {
 public:
  static constexpr uint16_t kSignature = 0x1954;
  static constexpr size_t kReceiveSize = 4096;
  static constexpr size_t kTransmitSize = 4096;

  FossilDriver(Machine& m, Line* line);
  void Interrupt14(Regs& r) override;

  BufferedPort& port() { return port_; }

 private:
  uint16_t Status();
  void SetLine(uint8_t lineByte);
  // The calls of more than a line or two, one function each.
  uint16_t SendWithWait(uint8_t c);  // 01h
  uint8_t ReceiveWithWait();         // 02h
  void Initialise(Regs& r);          // 04h
  void TimerTick(Regs& r);           // 07h
  void SetFlowControl(uint8_t al);   // 0Fh
  void WriteInformation(Regs& r);    // 1Bh

  Machine& m_;
  BufferedPort port_;
  uint8_t lineByte_ = 0x23;  // 38400 8N1 until the program sets the line
  FarPtr ident_;
};

}  // namespace platform
