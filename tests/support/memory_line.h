// A line in memory for tests: the test puts the far end's bytes in toDevice and reads
// what the device sent in fromDevice; carrier, CTS and the room the far end has are
// fields; DTR, RTS and the speed the device set are recorded.
#pragma once
#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/line/line.h"

namespace testsupport {

class MemoryLine : public platform::Line {
 public:
  std::deque<uint8_t> toDevice;
  std::string fromDevice;
  bool carrier = true;
  bool cts = true;
  size_t room = 1 << 20;  // what the far end takes before it holds the device
  bool dtr = false, rts = false;
  uint32_t speed = 0;
  int polls = 0;
  int arrivesAtPoll = 0;  // what toDevice holds arrives only from this poll on

  void Send(std::string_view bytes) { toDevice.insert(toDevice.end(), bytes.begin(), bytes.end()); }
  std::string Take() { return std::exchange(fromDevice, {}); }

  void Poll() override { ++polls; }
  size_t Available() override { return polls >= arrivesAtPoll ? toDevice.size() : 0; }
  size_t Read(uint8_t* out, size_t n) override {
    size_t k = std::min(n, Available());
    for (size_t i = 0; i < k; ++i) {
      out[i] = toDevice.front();
      toDevice.pop_front();
    }
    return k;
  }
  size_t Room() override { return room; }
  size_t Write(const uint8_t* data, size_t n) override {
    size_t k = std::min(n, room);
    if (carrier) fromDevice.append(reinterpret_cast<const char*>(data), k);
    room -= k;
    return k;
  }
  bool OutputPending() override { return false; }
  bool Carrier() override { return carrier; }
  bool ClearToSend() override { return cts; }
  void SetDtr(bool on) override { dtr = on; }
  void SetRts(bool on) override { rts = on; }
  void SetSpeed(uint32_t bps) override { speed = bps; }
  std::string Describe() const override { return "memory"; }
};

}  // namespace testsupport
