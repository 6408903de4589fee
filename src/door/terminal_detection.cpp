#include "door/terminal_detection.h"

#include <string>
#include <string_view>

#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/timers.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"

namespace door {

namespace console = platform::console;

namespace {

// "RIP?" and the RIPscrip query Esc "[!", then a carriage return; then the question every
// ANSI terminal answers, where its cursor stands. A terminal answers in the order it was
// asked: a RIPscrip terminal sends its reply before the position report, so a report
// with no reply before it tells at once that the terminal has no RIPscrip.
constexpr std::string_view kRipQuery = "RIP?\x1B[!\r";
constexpr std::string_view kPositionQuery = "\x1B[6n";
constexpr std::string_view kReplyPrefix = "RIPSCRIP";
constexpr size_t kReplyLength = 14;  // the prefix and three pairs of digits
constexpr std::string_view kEraseLine = "\x1B[K";
constexpr char kEsc = 27;

constexpr int32_t kQuietLimitSeconds = 10;
constexpr int16_t kLastAttemptPauseTicks = 8;
// How long the line may stay quiet while a position report is still to come (about half
// a second): a terminal sends its report right behind what it has already sent.
constexpr uint16_t kReportGapTicks = 9;

constexpr uint8_t kStatusColours = 0x70;  // black on light grey
constexpr uint8_t kWhiteOnBlack = 0x0F;

// Whether the character just added at place pos (from 0) fits the reply's pattern.
bool FitsReply(size_t pos, char c) {
  if (pos < kReplyPrefix.size()) return c == kReplyPrefix[pos];  // case matters
  return c >= '0' && c <= '9';
}

// What the terminal sends back during the detection, a byte at a time, so that either
// answer may come in pieces: the RIPscrip reply of the current attempt, and the
// position reports (Esc "[" row ";" column "R") counted against those asked for.
class TerminalAnswer {
 public:
  // An attempt has sent its queries: one more report to come, and a fresh reply.
  void Asked() {
    ++owed_;
    reply_.clear();
    wrong_ = reported_ = false;
    report_ = kNoReport;
  }

  void Take(char c) {
    heard_ = true;
    if (report_ != kNoReport) {
      if (ContinuesReport(c)) return;
      report_ = kNoReport;
      if (!ReplyComplete()) wrong_ = true;  // an escape sequence that is no answer
    }
    if (c == kEsc) {
      report_ = kAfterEsc;
      if (!reply_.empty() && reply_.size() < kReplyLength) wrong_ = true;  // reply cut short
      return;
    }
    // Past a wrong byte, a complete reply or a report, only reports still count: the
    // rest is the terminal's own (such as a NUL some send after the reply).
    if (wrong_ || reported_ || reply_.size() == kReplyLength) return;
    reply_.push_back(c);
    wrong_ = !FitsReply(reply_.size() - 1, c);
  }

  bool Heard() const { return heard_; }  // the terminal has sent anything at all
  bool Owed() const { return owed_ > 0; }
  // This attempt: a byte that fits neither answer.
  bool Wrong() const { return wrong_; }
  bool Reported() const { return reported_; }
  bool ReplyComplete() const { return !wrong_ && reply_.size() == kReplyLength; }
  bool ReportWithoutReply() const { return reported_ && !wrong_ && reply_.empty(); }
  const std::string& reply() const { return reply_; }

 private:
  enum ReportPart { kNoReport, kAfterEsc, kRow, kColumn };

  bool ContinuesReport(char c) {
    bool digit = c >= '0' && c <= '9';
    switch (report_) {
      case kAfterEsc:
        report_ = kRow;
        return c == '[';
      case kRow:
        if (c == ';') report_ = kColumn;
        return digit || c == ';';
      case kColumn:
        if (c != 'R') return digit;
        report_ = kNoReport;
        reported_ = true;
        if (owed_ > 0) --owed_;
        return true;
      case kNoReport:
        break;
    }
    return false;
  }

  std::string reply_;
  bool wrong_ = false;
  bool reported_ = false;
  ReportPart report_ = kNoReport;
  int owed_ = 0;
  bool heard_ = false;
};

// The time one attempt gives the terminal to answer, from its queries: 3 seconds when
// more attempts remain, else 2, and 3 as soon as the terminal sends anything.
struct AnswerTime {
  int32_t start = host::SecondsOfDay();
  int32_t allowed;
  bool Over() const { return host::SecondsSince(start) >= allowed; }
};

// Reads the answer to one attempt's queries until it is wrong, the reply is complete, a
// position report came, or the attempt's time is over.
void ReadAnswer(TerminalAnswer& answer, AnswerTime& time) {
  for (;;) {
    if (!comm::CharReady()) {
      host::ReleaseTimeSlice();
    } else {
      time.allowed = 3;  // the terminal is answering: give it the full time
      answer.Take(char(comm::ReadChar()));
    }
    CarrierWatch();
    if (answer.Wrong() || answer.ReplyComplete() || answer.Reported() || time.Over()) return;
  }
}

// Reads on while position reports asked for are still to come, until the line has been
// quiet for a while (a terminal that does not answer the position query), but no longer
// than the attempt's time, however the line keeps sending: a report must never reach
// the game as keys, and a terminal that never falls quiet must still get its screen.
void SwallowReports(TerminalAnswer& answer, const AnswerTime& time) {
  TickTimer quiet;
  quiet.Start(kReportGapTicks);
  while (answer.Owed() && !quiet.Expired() && !time.Over()) {
    if (comm::CharReady()) {
      answer.Take(char(comm::ReadChar()));
      quiet.Start(kReportGapTicks);
    } else {
      host::ReleaseTimeSlice();
    }
    CarrierWatch();
  }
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

void QuietLine() { QuietLineWithin(kQuietLimitSeconds); }

int32_t QuietLineWithin(int32_t limitSeconds) {
  comm::DrainOutput();
  int32_t start = host::SecondsOfDay();
  for (;;) {
    CarrierWatch();
    bool waiting = comm::CharReady() != 0;
    comm::PurgeInput();
    if (comm::CharReady()) comm::ReadChar();  // arrived meanwhile
    if (waiting) host::WaitTicks(2);
    if (!waiting || host::SecondsSince(start) > limitSeconds) return host::SecondsSince(start);
  }
}

bool DetectRip(uint8_t& major, uint8_t& minor, uint8_t& extra, uint8_t attempts) {
  major = minor = extra = 0;
  bool result = false;
  if (!comm::portDriver.portOpen) return false;

  TerminalAnswer answer;
  bool noRip = false;  // a position report came with no reply before it
  // The waits for a quiet line share one limit: a line that never falls quiet costs it
  // once, not at every attempt.
  int32_t quietLeft = kQuietLimitSeconds;
  for (uint8_t remaining = attempts; !result && !noRip && remaining > 0; --remaining) {
    if (remaining == 1) host::WaitTicks(kLastAttemptPauseTicks);
    quietLeft -= QuietLineWithin(quietLeft);
    comm::WriteBlock(kRipQuery);
    comm::WriteBlock(kPositionQuery);
    comm::DrainOutput();
    answer.Asked();

    AnswerTime time{.allowed = remaining == 1 ? 2 : 3};
    ReadAnswer(answer, time);
    if (answer.ReplyComplete()) {
      const std::string& reply = answer.reply();
      major = PairAt(reply, 8);
      minor = PairAt(reply, 10);
      extra = PairAt(reply, 12);
      result = major > 0;
    }
    noRip = answer.ReportWithoutReply();
    // A terminal that stays silent is not waited for again; one that talks is read
    // until its position reports are in.
    if (answer.Heard()) SwallowReports(answer, time);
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
