// The caller's terminal answering the door's RIPscrip query ("RIP?" ESC "[!"), as
// DetectRip reads the reply, with the door's two attempts.
//
// Input: byte 0 is the length of the first answer (cut to what follows); those bytes
// are what the terminal sends right after the first query, the rest what it sends
// after the second.
//
// Checked: the door answers yes exactly when an attempt's answer starts with "RIPSCRIP"
// and six digits whose first pair is not 00, and then takes the version from the first
// such answer; it asks at most twice, and sends the erase after every query.
#include <optional>
#include <string>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/terminal_detection.h"
#include "door/timers.h"
#include "fuzz_support.h"
#include "support/door_units.h"
#include "host/multitasker.h"
#include "platform/console.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"

namespace {

constexpr std::string_view kQuery = "RIP?\x1b[!\r";

// A RIPscrip terminal (or not) that answers the door's queries with the input's two answers.
class Terminal : public fuzz::QueuedCaller {
 public:
  std::string answers[2];
  int queries = 0;

  uint8_t CarrierDetect() override { return 1; }
  void SendChar(uint8_t c) override {
    fromDoor.push_back(char(c));
    if (fromDoor.ends_with(kQuery)) {
      if (queries < 2) toDoor.insert(toDoor.end(), answers[queries].begin(), answers[queries].end());
      ++queries;
    }
  }
};

Terminal terminal;

struct Version {
  uint8_t major, minor, extra;
};

// A reply of the pattern at the start of the answer, as the door reads it.
std::optional<Version> ReplyOf(const std::string& answer) {
  if (answer.size() < 14 || answer.compare(0, 8, "RIPSCRIP") != 0) return std::nullopt;
  for (size_t i = 8; i < 14; ++i)
    if (answer[i] < '0' || answer[i] > '9') return std::nullopt;
  auto pair = [&](size_t at) { return uint8_t((answer[at] - '0') * 10 + (answer[at + 1] - '0')); };
  return Version{pair(8), pair(10), pair(12)};
}

size_t Count(const std::string& s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t first = std::min<size_t>(data[0], size - 1);
  terminal = Terminal{};
  terminal.answers[0].assign(reinterpret_cast<const char*>(data + 1), first);
  terminal.answers[1].assign(reinterpret_cast<const char*>(data + 1 + first), size - 1 - first);

  platform::Machine& m = fuzz::FreshMachine();
  testsupport::StartDoorUnits();
  comm::SetBackEnd(comm::InternalUart, &terminal);
  comm::OpenPort(1, 5, 0, 0);
  door::doorParams.remote = true;

  bool rip = false;
  Version got{};
  int code = m.Run([&] { rip = door::DetectRip(got.major, got.minor, got.extra, 2); });
  fuzz::Check(code == 0, "exit code " + std::to_string(code));

  std::optional<Version> expected;
  int attempts = 2;
  for (int i = 0; i < 2 && !expected; ++i) {
    std::optional<Version> v = ReplyOf(terminal.answers[i]);
    if (v && v->major > 0) {
      expected = v;
      attempts = i + 1;
    }
  }
  fuzz::Check(rip == expected.has_value(), rip ? "RIPscrip detected in answers without a reply"
                                               : "a RIPscrip reply was not taken");
  if (rip)
    fuzz::Check(got.major == expected->major && got.minor == expected->minor &&
                    got.extra == expected->extra,
                "the version is not the reply's");
  fuzz::Check(terminal.queries == attempts, std::to_string(terminal.queries) + " queries, " +
                                                std::to_string(attempts) + " attempts");
  fuzz::Check(Count(terminal.fromDoor, "\x1b[K") == size_t(attempts), "an erase is missing");

  comm::SetBackEnd(comm::InternalUart, nullptr);
  fuzz::StopMachine();
  return 0;
}
