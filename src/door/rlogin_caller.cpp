/*
 * Turns the opening an rlogin client sends into a named caller, or ends the call. TakeRloginCaller
 * polls the line until the opening is read, derives a name, tests it against the sysop's tags, and
 * then writes name and speed into the shared doorParams and accepts the line. A failed check goes
 * through Refuse, which does not return, so a refused caller leaves doorParams unchanged. The tags
 * are parsed from the environment at each use, and CheckRloginTags has to run first.
 */
#include "door/rlogin_caller.h"

#include <cstdlib>

#include "door/call_log.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/timers.h"
#include "host/multitasker.h"

namespace door {

platform::RloginLine* (*rloginLineAt)(const platform::PortPlace& place) = nullptr;

namespace {

using State = platform::RloginOpening::State;

// Bytes above 0x7F fail whether char is signed (negative, so below the space) or unsigned.
bool TagCharacter(char c) { return c > ' ' && c < 0x7F && c != '[' && c != ']' && c != ','; }

// The tags of the setting; the start has checked it already (CheckRloginTags).
std::vector<std::string> AcceptedTags() {
  std::vector<std::string> tags;
  std::string error;
  const char* value = std::getenv(kRloginTagsSetting);
  // The error is dropped here. A malformed value would leave tags empty, which TagRefusal takes as
  // "no tags set" and admits every name, hence the earlier check.
  if (value && *value) ParseRloginTags(value, tags, error);
  return tags;
}

// The caller is turned away: the rlogin client hears why in a word, the sysop in full.
[[noreturn]] void Refuse(platform::RloginLine& line, std::string_view toCaller,
                         const std::string& why) {
  // The client must be told first, since FatalError does not come back.
  line.Refuse("Glintfield: " + std::string(toCaller));
  std::string cause = "rlogin caller refused: " + why;
  NoteCallEnd(cause);
  FatalError(cause);
}

}  // namespace

bool ParseRloginTags(std::string_view text, std::vector<std::string>& tags, std::string& error) {
  tags.clear();
  for (size_t start = 0;;) {
    size_t comma = text.find(',', start);
    // For "[AB],[CD]" the comma is at 4, giving "[AB]"; the next round starts at 5 and runs to the
    // end. Empty text or a trailing comma yields an empty tag, which fails the size test.
    std::string_view tag = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    bool ok = tag.size() >= 3 && tag.front() == '[' && tag.back() == ']';
    for (size_t i = 1; ok && i + 1 < tag.size(); ++i) ok = TagCharacter(tag[i]);
    if (!ok) {
      error = std::string(kRloginTagsSetting) + " must list tags like [AB],[CD], not \"" +
              std::string(text) + "\"";
      // Drops the tags read before the bad one, so a failure never leaves a partial list.
      tags.clear();
      return false;
    }
    tags.emplace_back(tag);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

std::string RloginCallerName(std::string_view serverUser, std::string_view clientUser) {
  std::string name = Trim(PrintableName(serverUser.empty() ? clientUser : serverUser));
  // Trimmed again because the cut can fall just after a space.
  if (name.size() > kMaxUserName) name = Trim(name.substr(0, kMaxUserName));
  return name;
}

std::string TagRefusal(std::string_view name, const std::vector<std::string>& tags) {
  if (tags.empty()) return {};
  // The first matching tag decides. Parsed tags hold no inner brackets, so two different ones
  // cannot both start the same name. Case matters.
  for (const std::string& tag : tags)
    if (name.starts_with(tag)) {
      if (Trim(name.substr(tag.size())).empty())
        return "the name \"" + HostText(name) + "\" is a tag alone";
      return {};
    }
  return "the name \"" + HostText(name) + "\" has none of the tags of " + kRloginTagsSetting;
}

comm::SpeedCode RloginTerminalSpeed(std::string_view terminal) {
  size_t slash = terminal.rfind('/');
  if (slash == std::string_view::npos) return 0;
  std::string_view digits = terminal.substr(slash + 1);
  // Five digits keep the sum at 99999 or less, so it cannot overflow; "vt100/115200" stops here.
  if (digits.empty() || digits.size() > 5) return 0;
  uint32_t speed = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    speed = speed * 10 + uint32_t(c - '0');
  }
  // Tested before narrowing: 65537 would otherwise become 1.
  return speed > 0xFFFF ? 0 : SpeedToCode(uint16_t(speed));
}

platform::RloginLine* CallerRloginLine() {
  if (!rloginLineAt) return nullptr;
  const comm::PortEntry& row = comm::PortRow(doorParams.comPort);
  return rloginLineAt(PortPlaceOf(row.kind, row.devicePort, row.dataPort, row.irq));
}

void CheckRloginTags() {
  const char* value = std::getenv(kRloginTagsSetting);
  if (!value || !*value) return;
  std::vector<std::string> tags;
  std::string error;
  if (!ParseRloginTags(value, tags, error)) FatalError(error);
}

void TakeRloginCaller(platform::RloginLine& line) {
  TickTimer wait;
  wait.Start(kRloginOpeningTicks);
  while (line.Opening().state == State::kReading && !wait.Expired()) {
    host::ReleaseTimeSlice();
    CarrierWatch();
  }
  const platform::RloginOpening& opening = line.Opening();
  // The state is read again after the loop, so an opening completed in the last round counts even
  // if the time has just run out.
  if (opening.state == State::kReading)
    Refuse(line, "no rlogin opening came in time", "no rlogin opening within 10 seconds");
  if (opening.state == State::kBad) Refuse(line, "this is no rlogin opening", opening.problem);
  std::string name = RloginCallerName(opening.serverUser, opening.clientUser);
  if (name.empty()) Refuse(line, "no user name came", "the rlogin opening names nobody");
  // The tags are tested on the cleaned and shortened name, the same one that is stored, tag
  // included.
  std::string refusal = TagRefusal(name, AcceptedTags());
  if (!refusal.empty()) Refuse(line, "callers from your BBS are not taken here", refusal);

  DoorParams& p = doorParams;
  p.userName = name;
  // A name from outside is no sysop's: only the command line gives unlimited time.
  if (p.timeMinutes != kTimeNotGiven) p.unlimitedTime = false;
  // Code 0 means no usable speed and leaves the configured one in place.
  if (comm::SpeedCode speed = RloginTerminalSpeed(opening.terminal)) p.connectSpeedCode = speed;
  LogEvent("rlogin: server user \"" + HostText(opening.serverUser) + "\", client user \"" +
           HostText(opening.clientUser) + "\", terminal \"" + HostText(opening.terminal) + "\"");
  line.Accept();
}

}  // namespace door
