#include "comm/fossil.h"

#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"

namespace comm {

FossilBackEnd fossil;

namespace {

using platform::Regs;

constexpr uint8_t kSerialVector = 0x14;
constexpr uint16_t kFossilSignature = 0x1954;

// Interrupt 14h functions, AH.
namespace fn {
constexpr uint8_t kSetLine = 0x00;
constexpr uint8_t kReceive = 0x02;
constexpr uint8_t kStatus = 0x03;
constexpr uint8_t kInitialise = 0x04;
constexpr uint8_t kDeinitialise = 0x05;
constexpr uint8_t kDtr = 0x06;
constexpr uint8_t kPurgeOutput = 0x09;
constexpr uint8_t kPurgeInput = 0x0A;
constexpr uint8_t kTransmitNoWait = 0x0B;
constexpr uint8_t kPeek = 0x0C;
constexpr uint8_t kFlowControl = 0x0F;
constexpr uint8_t kInformation = 0x1B;
}  // namespace fn

constexpr uint8_t kRtsCtsOnly = 0xF2;  // RTS/CTS on, XON/XOFF off
// Status bits.
constexpr uint8_t kStatusCarrier = 0x80;      // AL
constexpr uint8_t kStatusDataWaiting = 0x01;  // AH
constexpr uint8_t kStatusOutputEmpty = 0x40;  // AH

constexpr int16_t kDtrDropTicks = 6;

// The driver's information block: its transmit buffer's size and free room, 16-bit
// each, at these offsets.
constexpr uint16_t kInformationSize = 19;
constexpr uint16_t kTransmitSizeAt = 12;
constexpr uint16_t kTransmitFreeAt = 14;

// One call with the function in AH, AL as given and the working port in DX.
Regs Call(uint8_t function, uint8_t al = 0) {
  Regs r;
  r.ah(function);
  r.al(al);
  r.dx = portDriver.devicePort;
  platform::machine().Int(kSerialVector, r);
  return r;
}

}  // namespace

uint8_t FossilLineByte(SpeedCode speed) {
  switch (speed) {
    case 2: return 0x43;  // 300
    case 4: return 0x83;  // 1200
    case 5: return 0xA3;  // 2400
    case 6: return 0xC3;  // 4800
    case 7: return 0xE3;  // 9600
    case 8: return 0x03;  // 19200
    default: return 0x23;  // 38400
  }
}

void FossilBackEnd::Open() {
  // The table counts ports from 1, a FOSSIL from 0.
  portDriver.devicePort = uint16_t(portDriver.devicePort - 1);
  if (Call(fn::kInitialise).ax != kFossilSignature) {
    // Nothing was opened: the exit step must find no port.
    portDriver.port = 0;
    portDriver.kind = kNoPort;
    platform::console::ReportFatalLine("FOSSIL Not Loaded");
    platform::machine().Terminate(1);
  }
  Call(fn::kSetLine, FossilLineByte(portDriver.speed));
  if (portDriver.flowControl) Call(fn::kFlowControl, kRtsCtsOnly);
}

void FossilBackEnd::Close() {
  // The driver's own flush (08h) waits for as long as the far end or the modem holds
  // the output: the drain's five seconds serve instead.
  DrainOutput();
  Call(fn::kDeinitialise);  // DTR stays as it is: the caller stays connected
}

uint8_t FossilBackEnd::CarrierDetect() {
  return (Call(fn::kStatus).al() & kStatusCarrier) ? 1 : 0;
}

void FossilBackEnd::DropDtr() {
  Call(fn::kDtr, 0);
  host::WaitTicks(kDtrDropTicks);
}

uint8_t FossilBackEnd::CharReady() {
  return (Call(fn::kStatus).ah() & kStatusDataWaiting) ? 1 : 0;
}

uint8_t FossilBackEnd::ReadChar() { return Call(fn::kReceive).al(); }

void FossilBackEnd::SendChar(uint8_t c) {
  // The driver's transmit with wait (01h) waits inside the driver for as long as the far
  // end pleases, where nothing of the door's can end it: the transmit without wait is
  // asked again instead, between the turns of an output wait, while the driver has no
  // room.
  OutputWait wait;
  while (Call(fn::kTransmitNoWait, c).ax == 0) {
    if (!CarrierDetect()) return;  // the caller is gone: the character goes to nobody
    if (!wait.Turn()) return;
  }
  ++handed_;
}

void FossilBackEnd::PurgeInput() { Call(fn::kPurgeInput); }

void FossilBackEnd::PurgeOutput() { Call(fn::kPurgeOutput); }

uint8_t FossilBackEnd::OutputEmpty() {
  return (Call(fn::kStatus).ah() & kStatusOutputEmpty) ? 1 : 0;
}

uint32_t FossilBackEnd::OutputTaken() {
  static platform::MachineBuffer information(kInformationSize);
  platform::FarPtr at = information.Get();
  Regs r;
  r.ah(fn::kInformation);
  r.cx = kInformationSize;
  r.es = at.seg;
  r.di = at.off;
  r.dx = portDriver.devicePort;
  platform::Machine& m = platform::machine();
  m.Int(kSerialVector, r);
  if (r.ax < kTransmitFreeAt + 2) return handed_;  // a driver that tells less: all taken
  uint16_t size = m.mem.Read16(platform::FarPtr{at.seg, uint16_t(at.off + kTransmitSizeAt)});
  uint16_t room = m.mem.Read16(platform::FarPtr{at.seg, uint16_t(at.off + kTransmitFreeAt)});
  return handed_ - uint16_t(size - room);
}

void FossilBackEnd::RtsOff() { Call(fn::kFlowControl, kRtsCtsOnly); }

uint8_t FossilBackEnd::PeekChar(uint16_t) { return Call(fn::kPeek).al(); }

}  // namespace comm
