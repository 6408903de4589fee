#include "platform/devices/fossil_driver.h"

#include <algorithm>

#include "platform/core/clock.h"

namespace platform {

namespace {

// Status, AH.
constexpr uint8_t kDataWaiting = 0x01;
constexpr uint8_t kRoomToSend = 0x20;
constexpr uint8_t kOutputEmpty = 0x40;
// Status, AL.
constexpr uint8_t kAlwaysSet = 0x08;
constexpr uint8_t kCarrier = 0x80;

// Flow control, AL of function 0Fh.
constexpr uint8_t kObeyXonXoff = 0x01;
constexpr uint8_t kRtsCts = 0x02;

constexpr uint8_t kHighestFunction = 0x1B;
constexpr uint8_t kRevision = 5;
constexpr uint8_t kDriverVersion = 1;
constexpr char kIdent[] = "Glintfield machine FOSSIL";
constexpr uint16_t kInformationSize = 19;
constexpr uint8_t kTickVector = 0x1C;
constexpr uint8_t kTicksPerSecond = 18;
constexpr uint16_t kMillisecondsPerTick = 55;

// The rates of bits 7-5 of the line byte.
constexpr uint32_t kRates[8] = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

}  // namespace

FossilDriver::FossilDriver(Machine& m, Line* line)
    : m_(m), port_(m, line, kReceiveSize, kTransmitSize) {
  ident_ = m_.AllocData(sizeof kIdent);
  m_.mem.WriteAsciiz(ident_.Linear(), kIdent);
}

uint16_t FossilDriver::Status() {
  port_.Service();
  uint8_t ah = 0;
  if (port_.ReceiveCount() > 0) ah |= kDataWaiting;
  if (port_.TransmitRoom() > 0) ah |= kRoomToSend;
  if (port_.TransmitCount() == 0) ah |= kOutputEmpty;
  uint8_t al = kAlwaysSet | (port_.Carrier() ? kCarrier : 0);
  return uint16_t(ah << 8 | al);
}

void FossilDriver::SetLine(uint8_t lineByte) {
  lineByte_ = lineByte;
  port_.SetSpeed(kRates[lineByte >> 5]);
}

void FossilDriver::Initialise(Regs& r) {
  port_.SetDtr(true);
  port_.SetRts(true);
  SetLine(lineByte_);
  r.ax = kSignature;
  r.bl(kHighestFunction);
  r.bh(kRevision);
}

// The revision 5 information block: its size, the revision and the driver's version,
// a far pointer to the driver's name, the buffers' sizes and free room, the screen and
// the line byte.
void FossilDriver::WriteInformation(Regs& r) {
  uint8_t info[kInformationSize];
  auto put16 = [&info](int at, size_t v) {
    uint16_t w = uint16_t(std::min<size_t>(v, 0xFFFF));
    info[at] = uint8_t(w & 0xFF);
    info[at + 1] = uint8_t(w >> 8);
  };
  port_.Service();
  put16(0, kInformationSize);
  info[2] = kRevision;
  info[3] = kDriverVersion;
  put16(4, ident_.off);
  put16(6, ident_.seg);
  put16(8, port_.ReceiveSize());
  put16(10, port_.ReceiveSize() - port_.ReceiveCount());
  put16(12, port_.TransmitSize());
  put16(14, port_.TransmitRoom());
  info[16] = 80;
  info[17] = 25;
  info[18] = lineByte_;
  uint16_t n = std::min<uint16_t>(r.cx, kInformationSize);
  for (uint16_t i = 0; i < n; ++i) m_.mem.Write8(FarPtr{r.es, uint16_t(r.di + i)}, info[i]);
  r.ax = n;
}

uint16_t FossilDriver::SendWithWait(uint8_t c) {
  port_.WaitWhile([this] { return port_.TransmitRoom() == 0; });
  port_.Queue(c);
  return Status();
}

uint8_t FossilDriver::ReceiveWithWait() {
  port_.WaitWhile([this] { return port_.ReceiveCount() == 0; });
  uint8_t c = 0;
  port_.Read(c);
  return c;
}

void FossilDriver::TimerTick(Regs& r) {
  r.al(kTickVector);
  r.ah(kTicksPerSecond);
  r.dx = kMillisecondsPerTick;
}

void FossilDriver::SetFlowControl(uint8_t al) {
  port_.SetObeyXonXoff(al & kObeyXonXoff);
  port_.SetCtsFlow(al & kRtsCts);
  port_.SetRtsFlow(al & kRtsCts);
}

void FossilDriver::Interrupt14(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // AH=00h set the line
      SetLine(r.al());
      r.ax = Status();
      break;
    case 0x01:  // AH=01h send with wait
      r.ax = SendWithWait(r.al());
      break;
    case 0x02:  // AH=02h receive with wait
      r.ax = ReceiveWithWait();
      break;
    case 0x03:  // AH=03h status
      r.ax = Status();
      break;
    case 0x04:  // AH=04h initialise
      Initialise(r);
      break;
    case 0x05:  // AH=05h de-initialise: DTR stays as it is
      break;
    case 0x06:  // AH=06h DTR
      port_.SetDtr(r.al() != 0);
      break;
    case 0x07:  // AH=07h timer tick parameters
      TimerTick(r);
      break;
    case 0x08:  // AH=08h wait until the output is sent
      port_.WaitWhile([this] { return port_.TransmitCount() > 0; });
      break;
    case 0x09:  // AH=09h discard the output
      port_.PurgeOutput();
      break;
    case 0x0A:  // AH=0Ah discard the input
      port_.PurgeInput();
      break;
    case 0x0B:  // AH=0Bh send without waiting
      r.ax = port_.Queue(r.al()) ? 1 : 0;
      break;
    case 0x0C:  // AH=0Ch peek
      r.ax = port_.PeekOrNone();
      break;
    case 0x0F:  // AH=0Fh flow control
      SetFlowControl(r.al());
      break;
    case 0x18:  // AH=18h read a block
      r.ax = port_.ReadBlock(FarPtr{r.es, r.di}, r.cx);
      break;
    case 0x19:  // AH=19h write a block
      r.ax = port_.QueueBlock(FarPtr{r.es, r.di}, r.cx);
      break;
    case 0x1B:  // AH=1Bh driver information
      WriteInformation(r);
      break;
    default:  // not offered: the registers stay as they were
      break;
  }
}

}  // namespace platform
