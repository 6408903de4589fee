/*
 * Shares interrupt 14h among serial drivers by port number and gives each driver a buffered port
 * between its calls and a line. Dispatch looks up the port in DX and hands the registers to the
 * bound driver, or to the handler that held the vector before. A BufferedPort moves bytes through
 * two queues: Service polls the line, fills the receive queue, then empties the transmit queue as
 * far as flow control and the line's room allow. Reads and writes by the program work on those
 * queues, and RTS follows how full the receive queue is.
 */
#include "platform/devices/serial_driver.h"

#include <algorithm>

#include "platform/line/line.h"

namespace platform {

namespace {

constexpr uint8_t kXon = 0x11;
constexpr uint8_t kXoff = 0x13;
constexpr uint8_t kSerialVector = 0x14;

}  // namespace

// --- interrupt 14h ---

Interrupt14Ports::Interrupt14Ports(Machine& m) : m_(m), generation_(m.Generation()) {
  hook_ = m_.HookVector(kSerialVector, [this](Regs& r) { Dispatch(r); }, &previous_);
}

bool Interrupt14Ports::Bind(uint16_t port, SerialDriver* driver) {
  // The first driver bound to a port stays: a second Bind for the same number changes nothing and
  // returns false.
  return drivers_.emplace(port, driver).second;
}

SerialDriver* Interrupt14Ports::DriverOf(uint16_t port) const {
  auto it = drivers_.find(port);
  return it == drivers_.end() ? nullptr : it->second;
}

void Interrupt14Ports::Dispatch(Regs& r) {
  if (SerialDriver* d = DriverOf(r.dx)) {
    d->Interrupt14(r);
  } else {
    m_.Call(previous_, r);
  }
}

// --- a driver's port ---

BufferedPort::BufferedPort(Machine& m, Line* line, size_t receiveSize, size_t transmitSize)
    : m_(m),
      line_(line),
      receiveSize_(receiveSize),
      transmitSize_(transmitSize),
      lowWater_(receiveSize / 4),
      highWater_(receiveSize - receiveSize / 4) {
  pump_ = m_.AddPump([this] { Service(); });
}

void BufferedPort::Service() {
  line_->Poll();
  Receive();
  Transmit();
}

void BufferedPort::Transmit() {
  if (tx_.empty()) return;
  if (obeyXonXoff_) Receive();  // an XOFF that has arrived holds what follows
  // Without a carrier nobody holds the output back: the line drops it.
  if (Carrier() && (paused_ || xoff_ || (ctsFlow_ && !ClearToSend()) ||
                    (dsrFlow_ && !DataSetReady())))
    return;
  uint8_t out[256];
  while (!tx_.empty()) {
    // With 600 bytes queued and ample room, the passes send 256, 256 and 88.
    size_t n = std::min({tx_.size(), line_->Room(), sizeof out});
    if (n == 0) return;  // the far end holds us
    std::copy_n(tx_.begin(), n, out);
    size_t taken = std::min(line_->Write(out, n), n);
    tx_.erase(tx_.begin(), tx_.begin() + ptrdiff_t(taken));
    if (taken < n) return;
  }
}

void BufferedPort::Receive() {
  uint8_t in[256];
  // A full queue leaves the rest in the line, so nothing already received is overwritten.
  while (rx_.size() < receiveSize_) {
    size_t want = std::min(receiveSize_ - rx_.size(), sizeof in);
    size_t got = std::min(line_->Read(in, want), want);
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      if (obeyXonXoff_ && (in[i] == kXoff || in[i] == kXon)) {
        // The last of several XON/XOFF bytes decides, and neither reaches the program or takes up
        // room.
        xoff_ = in[i] == kXoff;
        continue;
      }
      rx_.push_back(in[i]);
    }
  }
  FollowReceiveLevel();
}

void BufferedPort::FollowReceiveLevel() {
  if (!rtsFlow_) return;
  // The gap between the marks keeps RTS from flapping: with 4096 bytes and the default marks it
  // drops at 3072 and rises again only at 1024.
  if (rts_ && rx_.size() >= highWater_) {
    SetRts(false);
  } else if (!rts_ && rx_.size() <= lowWater_) {
    SetRts(true);
  }
}

bool BufferedPort::Read(uint8_t& c) {
  if (rx_.empty()) Receive();
  if (rx_.empty()) return false;
  c = rx_.front();
  rx_.pop_front();
  FollowReceiveLevel();
  return true;
}

bool BufferedPort::Peek(uint8_t& c) const {
  if (rx_.empty()) return false;
  c = rx_.front();
  return true;
}

uint16_t BufferedPort::ReadOrNone() {
  uint8_t c = 0;
  return Read(c) ? c : kNoCharacter;
}

uint16_t BufferedPort::PeekOrNone() {
  Service();
  uint8_t c = 0;
  return Peek(c) ? c : kNoCharacter;
}

void BufferedPort::PurgeInput() {
  Service();  // what has arrived by now goes too
  rx_.clear();
  FollowReceiveLevel();
}

bool BufferedPort::Queue(uint8_t c) {
  // A full queue gets one attempt to drain; on false the character was not taken and the caller
  // still has it.
  if (tx_.size() >= transmitSize_) {
    Transmit();
    if (tx_.size() >= transmitSize_) return false;
  }
  tx_.push_back(c);
  // The line keeps its own buffer and sends in batches: handing it each byte at once
  // costs little and keeps the caller's latency down.
  Transmit();
  return true;
}

void BufferedPort::PurgeOutput() { tx_.clear(); }

void BufferedPort::SetTransmitPaused(bool paused) {
  paused_ = paused;
  if (!paused_) Transmit();
}

uint16_t BufferedPort::ReadBlock(FarPtr to, uint16_t count) {
  uint16_t n = 0;
  uint8_t c;
  while (n < count && Read(c)) m_.mem.Write8(FarPtr{to.seg, uint16_t(to.off + n++)}, c);
  return n;
}

uint16_t BufferedPort::QueueBlock(FarPtr from, uint16_t count) {
  // Counts only accepted characters, so a caller can resume at from.off + n; the offset wraps
  // within the segment.
  uint16_t n = 0;
  while (n < count && Queue(m_.mem.Read8(FarPtr{from.seg, uint16_t(from.off + n)}))) ++n;
  return n;
}

bool BufferedPort::Carrier() const { return line_->Carrier(); }
bool BufferedPort::ClearToSend() const { return line_->ClearToSend(); }
bool BufferedPort::DataSetReady() const { return line_->DataSetReady(); }

void BufferedPort::SetDtr(bool on) {
  if (on != dtr_) line_->SetDtr(on);
  dtr_ = on;
}

void BufferedPort::SetRts(bool on) {
  if (on != rts_) line_->SetRts(on);
  rts_ = on;
}

void BufferedPort::SetSpeed(uint32_t bitsPerSecond) {
  if (bitsPerSecond != speed_) line_->SetSpeed(bitsPerSecond);
  speed_ = bitsPerSecond;
}

void BufferedPort::SetRtsFlow(bool on) {
  rtsFlow_ = on;
  // Without flow control nothing holds the far end back any more.
  SetRts(!rtsFlow_ || rx_.size() < highWater_);
}

void BufferedPort::SetWaterMarks(size_t lowWater, size_t highWater) {
  lowWater_ = lowWater;
  highWater_ = highWater;
  // The new marks apply at once to what already waits.
  FollowReceiveLevel();
}

void BufferedPort::SetObeyXonXoff(bool on) {
  obeyXonXoff_ = on;
  // With XON no longer recognised, a hold left in place could never be lifted, so it ends here and
  // the waiting output goes out.
  if (!on && xoff_) {
    xoff_ = false;
    Transmit();
  }
}

}  // namespace platform
