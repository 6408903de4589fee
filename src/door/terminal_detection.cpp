#include "door/terminal_detection.h"

#include <string>
#include <string_view>

#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/console.h"
#include "rip/rip_writer.h"

namespace door {

namespace console = platform::console;

namespace {

// "RIP?" and the RIPscrip query Esc "[!", then a carriage return.
constexpr std::string_view kRipQuery = "RIP?\x1B[!\r";
constexpr std::string_view kReplyPrefix = "RIPSCRIP";
constexpr size_t kReplyLength = 14;  // the prefix and three pairs of digits
constexpr std::string_view kEraseLine = "\x1B[K";

constexpr int32_t kQuietLimitSeconds = 10;
constexpr int16_t kLastAttemptPauseTicks = 8;
constexpr int16_t kAfterReplyTicks = 2;

constexpr uint8_t kStatusColours = 0x70;  // black on light grey
constexpr uint8_t kWhiteOnBlack = 0x0F;

// Whether the character just added at place pos (from 0) fits the reply's pattern.
bool FitsReply(size_t pos, char c) {
  if (pos < kReplyPrefix.size()) return c == kReplyPrefix[pos];  // case matters
  return c >= '0' && c <= '9';
}

uint8_t PairAt(const std::string& reply, size_t pos) {
  return uint8_t((reply[pos] - '0') * 10 + (reply[pos + 1] - '0'));
}

}  // namespace

void SwapStatusRowOutOfMirror() {
  if (doorParams.hostResident && doorParams.remote) {
    host::SwapHostConsoleHooks();
  } else if (!doorParams.hostResident && !doorParams.ripMode) {
    SwapConsoleHooks();
  }
}

void QuietLine() {
  comm::DrainOutput();
  int32_t start = host::SecondsOfDay();
  for (;;) {
    CarrierWatch();
    bool waiting = comm::CharReady() != 0;
    comm::PurgeInput();
    if (comm::CharReady()) comm::ReadChar();  // arrived meanwhile
    if (waiting) host::WaitTicks(2);
    if (!waiting || host::SecondsSince(start) > kQuietLimitSeconds) return;
  }
}

bool DetectRip(uint8_t& major, uint8_t& minor, uint8_t& extra, uint8_t attempts) {
  major = minor = extra = 0;
  bool result = false;
  if (!comm::portDriver.portOpen) return false;

  for (uint8_t remaining = attempts; !result && remaining > 0; --remaining) {
    if (remaining == 1) host::WaitTicks(kLastAttemptPauseTicks);
    QuietLine();
    comm::WriteBlock(kRipQuery);
    comm::DrainOutput();

    int32_t start = host::SecondsOfDay();
    int32_t allowed = remaining > 1 ? 3 : 2;
    std::string reply;
    bool wrong = false;
    for (;;) {
      if (!comm::CharReady()) {
        host::ReleaseTimeSlice();
      } else {
        allowed = 3;  // the terminal is answering: give it the full time
        char c = char(comm::ReadChar());
        reply.push_back(c);
        wrong = !FitsReply(reply.size() - 1, c);
      }
      CarrierWatch();
      if (wrong || reply.size() >= kReplyLength || host::SecondsSince(start) >= allowed) break;
    }

    if (reply.size() == kReplyLength && !wrong) {
      major = PairAt(reply, 8);
      minor = PairAt(reply, 10);
      extra = PairAt(reply, 12);
      result = major > 0;
      // Some terminals end the reply with a byte of their own (a NUL): whatever follows
      // the reply at once is the terminal's, not a key of the caller's.
      host::WaitTicks(kAfterReplyTicks);
      QuietLine();
    }
    comm::CommWrite(kEraseLine);  // removes the "RIP?" a plain terminal shows
  }
  return result;
}

void DrawBackdrop() {
  if (doorParams.ripMode) {
    rip::RipKillMouseFields();
    rip::RipTextWindow(0, 0, 0, 0, 0, 0);
    rip::RipViewport(0, 0, 639, 349);
    rip::RipWriteMode(0);
    rip::RipFillPattern(96, 148, 132, 100, 20, 148, 100, 7, 8);
    rip::SplitWipe(0, 334, 16);
  }

  ToggleHostConsoleHooks();
  console::ClrScr();
  ToggleHostConsoleHooks();

  if (!doorParams.remote) {
    console::Write("Local mode. Graphics are only available to callers with RIP terminals.");
  } else if (doorParams.ripMode) {
    ToggleHostConsoleHooks();
    console::Write(
        "This is a crude representation of the graphics display presented to the user.");
    ToggleHostConsoleHooks();
  } else {
    // This one reaches the caller through the console mirror.
    console::Write("This game has impressive graphic capabilities that require a RIP terminal.");
  }

  SwapStatusRowOutOfMirror();
  console::SetWindow(1, 1, 80, 25);
  console::SetTextAttr(kStatusColours);
  console::GotoXY(1, 25);
  console::ClrEol();
  console::Write(" User: " + PrintableName(doorParams.userName));
  console::GotoXY(41, 25);
  console::Write(kMakerNotice);
  console::SetTextAttr(kWhiteOnBlack);
  console::SetWindow(1, 1, 80, 24);
  SwapStatusRowOutOfMirror();
}

}  // namespace door
