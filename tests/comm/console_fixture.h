// The console hooks on a fresh machine, with a caller on port 1 whose characters arrive
// when the test says (now, or some ticks later) and who records every byte the door
// sends.
#pragma once
#include <deque>
#include <string>
#include <string_view>

#include "comm/console_hooks.h"
#include "comm/keyboard_hook.h"
#include "comm/port_service.h"
#include "comm/video_hook.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "support/golden.h"
#include "support/machine_fixture.h"

namespace testsupport {

class TimedCaller : public comm::PortBackEnd {
 public:
  struct Byte {
    uint32_t tick;  // arrives when the BIOS tick count reaches this
    uint8_t c;
  };
  std::deque<Byte> incoming;
  std::string sent;
  bool carrier = true;

  // The bytes arrive afterTicks from now.
  void Arrive(std::string_view bytes, uint32_t afterTicks = 0) {
    uint32_t at = platform::machine().Ticks() + afterTicks;
    for (char c : bytes) incoming.push_back({at, uint8_t(c)});
  }
  std::string Take() { return std::exchange(sent, {}); }

  uint8_t CarrierDetect() override { return carrier ? 1 : 0; }
  uint8_t CharReady() override {
    return !incoming.empty() && platform::machine().Ticks() >= incoming.front().tick;
  }
  uint8_t ReadChar() override {
    if (!CharReady()) return 0;
    uint8_t c = incoming.front().c;
    incoming.pop_front();
    return c;
  }
  uint8_t PeekChar(uint16_t distance) override {
    return distance < incoming.size() ? incoming[distance].c : 0;
  }
  void SendChar(uint8_t c) override { sent.push_back(char(c)); }
};

class ConsoleTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    comm::InstallPortService();
    comm::SetBackEnd(comm::InternalUart, &caller);
    comm::OpenPort(1, 5, 0, 0);
    comm::StartConsoleHooks();
  }
  void TearDown() override {
    comm::SetBackEnd(comm::InternalUart, nullptr);
    MachineTest::TearDown();
  }

  // Interrupt 10h with the registers given; returns them as the call left them.
  platform::Regs Video(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    return IntWith(0x10, ax, bx, cx, dx);
  }
  // Function 02h: the cursor to row, col (from 0).
  void MoveTo(int row, int col) { Video(0x0200, 0, 0, uint16_t(row << 8 | col)); }
  // Function 09h: one character in an attribute, the cursor staying.
  void Put(uint8_t ch, uint8_t attr, uint16_t count = 1) { Video(uint16_t(0x0900 | ch), attr, count); }

  TimedCaller caller;
};

}  // namespace testsupport
