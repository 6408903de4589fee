#include "platform/devices/digiboard_driver.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// Line status.
constexpr uint8_t kDataWaiting = 0x01;
constexpr uint8_t kRoomToSend = 0x20;
constexpr uint8_t kOutputEmpty = 0x40;
constexpr uint8_t kTimedOut = 0x80;
// Modem status.
constexpr uint8_t kCts = 0x10;
constexpr uint8_t kDsr = 0x20;
constexpr uint8_t kDcd = 0x80;

// Handshaking, BL of function 1Eh.
constexpr uint8_t kRtsInputFlow = 0x01;
constexpr uint8_t kCtsOutputFlow = 0x02;
constexpr uint8_t kDsrOutputFlow = 0x10;

constexpr uint32_t kRates[] = {110,  150,  300,   600,   1200,  2400,  4800,
                               9600, 19200, 38400, 57600, 76800, 115200};

uint16_t Clamp16(size_t v) { return uint16_t(std::min<size_t>(v, 0xFFFF)); }

}  // namespace

DigiboardDriver::DigiboardDriver(Machine& m, Line* line)
    : port_(m, line, kReceiveSize, kTransmitSize) {}

uint8_t DigiboardDriver::LineStatus() {
  port_.Service();
  uint8_t s = 0;
  if (port_.ReceiveCount() > 0) s |= kDataWaiting;
  if (port_.TransmitRoom() > 0) s |= kRoomToSend;
  if (port_.TransmitCount() == 0) s |= kOutputEmpty;
  return s;
}

uint8_t DigiboardDriver::ModemStatus() {
  return uint8_t((port_.ClearToSend() ? kCts : 0) | (port_.DataSetReady() ? kDsr : 0) |
                 (port_.Carrier() ? kDcd : 0));
}

uint8_t DigiboardDriver::SendNoWait(uint8_t c) {
  bool queued = port_.Queue(c);
  return uint8_t(LineStatus() | (queued ? 0 : kTimedOut));
}

void DigiboardDriver::ReceiveNoWait(Regs& r) {
  uint8_t c = 0;
  bool got = port_.Read(c);
  r.al(c);
  r.ah(uint8_t(LineStatus() | (got ? 0 : kTimedOut)));
}

void DigiboardDriver::SetDtrAndRts(bool up) {
  port_.SetDtr(up);
  port_.SetRts(up);
}

void DigiboardDriver::SetHandshaking(uint8_t bl) {
  port_.SetRtsFlow(bl & kRtsInputFlow);
  port_.SetCtsFlow(bl & kCtsOutputFlow);
  port_.SetDsrFlow(bl & kDsrOutputFlow);
}

void DigiboardDriver::Interrupt14(Regs& r) {
  switch (r.ah()) {
    case 0x01:  // AH=01h send without waiting
      r.ah(SendNoWait(r.al()));
      break;
    case 0x02:  // AH=02h receive without waiting
      ReceiveNoWait(r);
      break;
    case 0x03:  // AH=03h status
      r.ax = Status();
      break;
    case 0x04:  // AH=04h extended initialise
      if (r.cl() < std::size(kRates)) port_.SetSpeed(kRates[r.cl()]);
      r.ax = Status();
      break;
    case 0x08:  // AH=08h peek
      r.ax = port_.PeekOrNone();
      break;
    case 0x09:  // AH=09h raise DTR and RTS
      SetDtrAndRts(true);
      break;
    case 0x0B:  // AH=0Bh lower DTR and RTS
      SetDtrAndRts(false);
      break;
    case 0x0E:  // AH=0Eh write a block
      r.ax = port_.QueueBlock(FarPtr{r.es, r.bx}, r.cx);
      break;
    case 0x10:  // AH=10h discard the input
      port_.PurgeInput();
      break;
    case 0x11:  // AH=11h discard the output
      port_.PurgeOutput();
      break;
    case 0x12:  // AH=12h room in the transmit buffer
      port_.Service();
      r.ax = Clamp16(port_.TransmitRoom());
      break;
    case 0x13:  // AH=13h clear the error state: no line here garbles or loses a byte
      break;
    case 0x17:  // AH=17h hold or release the output
      port_.SetTransmitPaused(r.al() == 0);
      break;
    case 0x18:  // AH=18h RTS
      port_.SetRts(r.al() != 0);
      break;
    case 0x1B:  // AH=1Bh buffer size
      r.bx = Clamp16(r.al() == 0 ? port_.ReceiveSize() : port_.TransmitSize());
      break;
    case 0x1C:  // AH=1Ch flow control marks
      if (r.al() == 1) port_.SetWaterMarks(r.bx, port_.HighWater());
      if (r.al() == 2) port_.SetWaterMarks(port_.LowWater(), r.bx);
      break;
    case 0x1E:  // AH=1Eh handshaking
      SetHandshaking(r.bl());
      break;
    case 0x20:  // AH=20h XON/XOFF from the far end
      port_.SetObeyXonXoff(r.al() != 0);
      break;
    case 0xFC:  // AH=FCh receive without waiting
      r.ax = port_.ReadOrNone();
      break;
    case 0xFD:  // AH=FDh buffer counts
      port_.Service();
      r.cx = Clamp16(r.al() == 0 ? port_.ReceiveCount() : port_.TransmitCount());
      break;
    default:  // not offered: the registers stay as they were
      break;
  }
}

}  // namespace platform
