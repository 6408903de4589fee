#include "comm/digiboard.h"

#include <algorithm>

#include "host/multitasker.h"
#include "platform/core/machine.h"

namespace comm {

DigiboardBackEnd digiboard;

namespace {

using platform::Regs;

constexpr uint8_t kSerialVector = 0x14;

// Interrupt 14h functions, AH.
namespace fn {
constexpr uint8_t kSend = 0x01;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kExtendedInitialise = 0x04;
constexpr uint8_t kPeek = 0x08;
constexpr uint8_t kRaiseLines = 0x09;
constexpr uint8_t kDropLines = 0x0B;
constexpr uint8_t kWriteBlock = 0x0E;
constexpr uint8_t kPurgeInput = 0x10;
constexpr uint8_t kPurgeOutput = 0x11;
constexpr uint8_t kTransmitRoom = 0x12;
constexpr uint8_t kClearErrors = 0x13;
constexpr uint8_t kHoldOutput = 0x17;
constexpr uint8_t kRts = 0x18;
constexpr uint8_t kBufferSize = 0x1B;
constexpr uint8_t kFlowMarks = 0x1C;
constexpr uint8_t kHandshaking = 0x1E;
constexpr uint8_t kSoftwareFlow = 0x20;
constexpr uint8_t kReceive = 0xFC;
constexpr uint8_t kBufferCounts = 0xFD;
}  // namespace fn

// Extended initialise: 8 data bits, no parity, one stop bit, no break.
constexpr uint8_t kEightBits = 3;
// Handshaking with flow control: RTS on the input, CTS and DSR on the output.
constexpr uint8_t kHardwareHandshake = 0x13;
constexpr uint8_t kLowMark = 1;
constexpr uint8_t kHighMark = 2;
constexpr uint16_t kMarkDistance = 0x200;
// Status bits.
constexpr uint8_t kStatusCarrier = 0x80;      // AL
constexpr uint8_t kStatusDataWaiting = 0x01;  // AH
constexpr uint8_t kStatusRoomToSend = 0x20;   // AH

constexpr int16_t kDtrDropTicks = 6;

// One call with the function in AH and the working port in DX; the other registers as
// set by the caller.
Regs Call(uint8_t function, Regs r = {}) {
  r.ah(function);
  r.dx = portDriver.devicePort;
  platform::machine().Int(kSerialVector, r);
  return r;
}
Regs CallAl(uint8_t function, uint8_t al) {
  Regs r;
  r.al(al);
  return Call(function, r);
}
Regs CallBx(uint8_t function, uint8_t al, uint16_t bx) {
  Regs r;
  r.al(al);
  r.bx = bx;
  return Call(function, r);
}

}  // namespace

uint8_t DigiboardSpeedCode(SpeedCode speed) {
  switch (speed) {
    case 2: case 4: case 5: case 6: case 7: case 8: case 9: return speed;
    case 14: return 0x0A;  // 57600
    default: return 9;     // 38400
  }
}

void DigiboardBackEnd::Open() {
  Regs init;  // AL no break, BH no parity, BL one stop bit
  init.ch(kEightBits);
  init.cl(DigiboardSpeedCode(portDriver.speed));
  Call(fn::kExtendedInitialise, init);
  CallAl(fn::kSoftwareFlow, 0);
  Call(fn::kClearErrors);
  if (portDriver.flowControl) {
    CallBx(fn::kHandshaking, 0, kHardwareHandshake);
    uint16_t size = CallAl(fn::kBufferSize, 0).bx;
    // The high mark a 16-bit difference, as the driver takes it.
    CallBx(fn::kFlowMarks, kHighMark, uint16_t(size - kMarkDistance));
    CallBx(fn::kFlowMarks, kLowMark, kMarkDistance);
  } else {
    CallBx(fn::kHandshaking, 0, 0);
  }
  Call(fn::kRaiseLines);
}

void DigiboardBackEnd::Close() { DrainOutput(); }

uint8_t DigiboardBackEnd::CarrierDetect() {
  return (Call(fn::kStatus).al() & kStatusCarrier) ? 1 : 0;
}

void DigiboardBackEnd::DropDtr() {
  // The driver's own handshaking would raise the lines again.
  if (portDriver.flowControl) CallBx(fn::kHandshaking, 0, 0);
  Call(fn::kDropLines);
  host::WaitTicks(kDtrDropTicks);
  if (portDriver.flowControl) CallBx(fn::kHandshaking, 0, kHardwareHandshake);
}

uint8_t DigiboardBackEnd::CharReady() {
  return (Call(fn::kStatus).ah() & kStatusDataWaiting) ? 1 : 0;
}

uint8_t DigiboardBackEnd::ReadChar() { return Call(fn::kReceive).al(); }

void DigiboardBackEnd::SendChar(uint8_t c) {
  OutputWait wait;
  for (;;) {
    Regs s = Call(fn::kStatus);
    // Without a carrier the driver may never make room (a board whose driver is not
    // there answers nothing at all): the character goes out to nobody.
    if ((s.ah() & kStatusRoomToSend) || !(s.al() & kStatusCarrier)) break;
    if (!wait.Turn()) return;
  }
  CallAl(fn::kSend, c);
  ++handed_;
}

void DigiboardBackEnd::PauseOutput() { CallAl(fn::kHoldOutput, 0); }

void DigiboardBackEnd::ResumeOutput() { CallAl(fn::kHoldOutput, 1); }

void DigiboardBackEnd::PurgeInput() { Call(fn::kPurgeInput); }

void DigiboardBackEnd::PurgeOutput() { Call(fn::kPurgeOutput); }

uint8_t DigiboardBackEnd::OutputEmpty() { return CallAl(fn::kBufferCounts, 1).cx == 0 ? 1 : 0; }

uint32_t DigiboardBackEnd::OutputTaken() { return handed_ - CallAl(fn::kBufferCounts, 1).cx; }

void DigiboardBackEnd::WriteBlock(platform::FarPtr chars, uint16_t count) {
  // In pieces no larger than the room the driver has: a block larger than its buffer
  // would never find room for all of it.
  uint16_t sent = 0;
  OutputWait wait;
  while (sent < count) {
    int16_t room = int16_t(Call(fn::kTransmitRoom).ax);  // the driver's count is signed
    if (room <= 0) {
      if (!CarrierDetect()) return;  // the caller is gone: nobody takes the rest
      if (!wait.Turn()) return;
      continue;
    }
    uint16_t piece = std::min(uint16_t(room), uint16_t(count - sent));
    Regs r;
    r.es = chars.seg;
    r.bx = uint16_t(chars.off + sent);  // the offset wraps in 16 bits
    r.cx = piece;
    Call(fn::kWriteBlock, r);
    sent = uint16_t(sent + piece);
    handed_ += piece;
  }
}

void DigiboardBackEnd::RtsOff() { CallAl(fn::kRts, 0); }

void DigiboardBackEnd::RtsOn() { CallAl(fn::kRts, 1); }

uint8_t DigiboardBackEnd::PeekChar(uint16_t) { return Call(fn::kPeek).al(); }

}  // namespace comm
