// The caller's terminal answering the door's queries (the RIPscrip query "RIP?" ESC "[!"
// and the cursor position query ESC "[6n" behind it), as DetectRip reads the answers,
// with the door's two attempts.
//
// Input: byte 0 is the length of the first answer (cut to what follows); those bytes
// are what the terminal sends right after the first queries, the rest what it sends
// after the second.
//
// Checked: the door answers yes exactly when an attempt's answer starts with "RIPSCRIP"
// and six digits whose first pair is not 00, and then takes the version from the first
// such answer; an answer that starts with a position report (ESC "[" digits ";" digits
// "R") ends the detection with no; it asks at most twice, and sends the erase after
// every query. An answer of the last attempt that holds one ESC and ends with a position
// report is read to its end: nothing of it is left for the game's key reads.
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
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"

namespace {

constexpr std::string_view kQuery = "RIP?\x1b[!\r\x1b[6n";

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

// Whether s is one whole position report: ESC "[", digits, ";", digits, "R".
bool IsReport(std::string_view s) {
  if (s.size() < 4 || s.substr(0, 2) != "\x1b[" || s.back() != 'R') return false;
  std::string_view middle = s.substr(2, s.size() - 3);
  size_t semicolon = middle.find(';');
  if (semicolon == std::string_view::npos) return false;
  for (size_t i = 0; i < middle.size(); ++i)
    if (i != semicolon && (middle[i] < '0' || middle[i] > '9')) return false;
  return true;
}
// Whether the answer starts with a position report (a report ends at its first "R").
bool StartsWithReport(const std::string& answer) {
  for (size_t end = 4; end <= answer.size(); ++end)
    if (answer[end - 1] == 'R') return IsReport(std::string_view(answer).substr(0, end));
  return false;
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
  for (int i = 0; i < 2; ++i) {
    std::optional<Version> v = ReplyOf(terminal.answers[i]);
    if (v && v->major > 0) expected = v;
    if (expected || StartsWithReport(terminal.answers[i])) {
      attempts = i + 1;
      break;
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
  const std::string& last = terminal.answers[attempts - 1];
  if (Count(last, "\x1b") == 1 && IsReport(std::string_view(last).substr(last.find('\x1b'))))
    fuzz::Check(terminal.toDoor.empty(), "a position report is left for the keys");

  comm::SetBackEnd(comm::InternalUart, nullptr);
  fuzz::StopMachine();
  return 0;
}
