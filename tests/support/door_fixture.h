// A door on a fresh machine for each test: the console, the RIPscrip writer (its lines
// collected in ripOut), the mouse, the port service, the console hooks' service block
// and the door's own units in their starting states. A scripted caller can be put on port 1: it records what the door
// sends, hands the door what it "types", answers texts it is waiting for, and can drop
// its carrier.
#pragma once
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "support/door_units.h"
#include "support/machine_fixture.h"
#include "ui/local_mouse.h"
#include "ui/text_window.h"

namespace testsupport {

struct ScriptedCaller {
  std::deque<uint8_t> toDoor;  // what the caller has sent and the door not yet read
  std::string fromDoor;        // everything the door sent
  bool carrier = true;
  // When what the door sent ends with the first text, the caller sends the second.
  std::vector<std::pair<std::string, std::string>> answers;

  void Send(std::string_view bytes) { toDoor.insert(toDoor.end(), bytes.begin(), bytes.end()); }
  void Answer(std::string trigger, std::string reply) {
    answers.emplace_back(std::move(trigger), std::move(reply));
  }
};

inline ScriptedCaller& scriptedCaller() {
  static ScriptedCaller caller;
  return caller;
}

// The port driver's back-end for the scripted caller.
class ScriptedBackEnd : public comm::PortBackEnd {
 public:
  uint8_t CarrierDetect() override { return scriptedCaller().carrier ? 1 : 0; }
  uint8_t CharReady() override { return scriptedCaller().toDoor.empty() ? 0 : 1; }
  uint8_t ReadChar() override {
    auto& q = scriptedCaller().toDoor;
    if (q.empty()) return 0;
    uint8_t c = q.front();
    q.pop_front();
    return c;
  }
  void SendChar(uint8_t c) override {
    ScriptedCaller& caller = scriptedCaller();
    caller.fromDoor.push_back(char(c));
    for (const auto& [trigger, reply] : caller.answers) {
      if (caller.fromDoor.ends_with(trigger)) caller.Send(reply);
    }
  }
  void PurgeInput() override { scriptedCaller().toDoor.clear(); }
};
inline ScriptedBackEnd scriptedBackEnd;

class DoorTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    scriptedCaller() = ScriptedCaller{};
    StartDoorUnits();
    rip::RipSetOutput([this](uint16_t n, const char* chars) { ripOut.append(chars, n); });
  }
  void TearDown() override {
    door::StartKeyInput();  // frees a hot-region list left active
    comm::SetBackEnd(comm::InternalUart, nullptr);
    MachineTest::TearDown();
  }

  // Puts the scripted caller on port 1 and marks the call remote.
  void ConnectCaller() {
    comm::SetBackEnd(comm::InternalUart, &scriptedBackEnd);
    comm::OpenPort(1, 5, 0, 0);
    door::doorParams.remote = true;
  }

  std::string ripOut;  // every RIPscrip line sent
};

}  // namespace testsupport
