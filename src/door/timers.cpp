#include "door/timers.h"

#include <algorithm>
#include <string>

#include "door/door.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/core/memory.h"
#include "rip/rip_writer.h"

namespace door {

TimeLimit timeLimit;
void (*buttonStyleChanged)() = nullptr;

namespace {

constexpr int32_t kSecondsPerDay = 86400;

struct TimeOfDay {
  uint8_t hour, minute, second;
};

// The DOS time of day; hundredths are dropped.
TimeOfDay Now() {
  platform::Regs r;
  r.ah(0x2C);  // get time
  platform::machine().Int(0x21, r);
  return {r.ch(), r.cl(), r.dh()};
}

int32_t SecondsOfDay(uint8_t hour, uint8_t minute, uint8_t second) {
  return int32_t(hour) * 3600 + int32_t(minute) * 60 + second;
}

// Later minus earlier; a negative span means midnight passed in between.
int32_t SecondsBetween(int32_t earlier, int32_t later) {
  int32_t span = later - earlier;
  return span < 0 ? span + kSecondsPerDay : span;
}

// The low word of the BIOS tick count; the timers count in 16 bits on purpose.
uint16_t TickCountLow() { return platform::machine().mem.Read16(platform::kBdaTickCount); }

}  // namespace

// --- TickTimer ---

void TickTimer::Start(uint16_t limit) {
  startTicks = TickCountLow();
  limitTicks = limit;
}

uint16_t TickTimer::Elapsed() const { return uint16_t(TickCountLow() - startTicks); }  // wraps

bool TickTimer::Expired() const { return Elapsed() >= limitTicks; }

// --- ClockTimer ---

void ClockTimer::Init() {
  TimeOfDay now = Now();
  startHour = now.hour;
  startMinute = now.minute;
  startSecond = now.second;
  running = true;
  paused = false;
  accumulatedSeconds = 0;
}

void ClockTimer::Init(int32_t limit) {
  Init();
  limitSeconds = limit;
}

void ClockTimer::InitAt(uint8_t hour, uint8_t minute) {
  Init();
  startHour = hour;
  startMinute = minute;
  startSecond = 0;
}

void ClockTimer::InitAt(uint8_t hour, uint8_t minute, int32_t limit) {
  InitAt(hour, minute);
  limitSeconds = limit;
}

void ClockTimer::Stop() {
  TimeOfDay now = Now();
  stopHour = now.hour;
  stopMinute = now.minute;
  stopSecond = now.second;
  running = false;
}

// Seconds from the start (or the last resume) to now, or to the stop time when stopped.
static int32_t CurrentSpan(const ClockTimer& t) {
  int32_t end;
  if (t.running) {
    TimeOfDay now = Now();
    end = SecondsOfDay(now.hour, now.minute, now.second);
  } else {
    end = SecondsOfDay(t.stopHour, t.stopMinute, t.stopSecond);
  }
  return SecondsBetween(SecondsOfDay(t.startHour, t.startMinute, t.startSecond), end);
}

void ClockTimer::Pause() {
  if (paused) return;
  paused = true;
  accumulatedSeconds += CurrentSpan(*this);
}

void ClockTimer::Resume() {
  if (!paused) return;
  paused = false;
  TimeOfDay now = Now();
  startHour = now.hour;
  startMinute = now.minute;
  startSecond = now.second;
}

int32_t ClockTimer::Elapsed() const {
  // While paused the span up to the pause is already in accumulatedSeconds; counting
  // from the start again would count it twice.
  if (paused) return accumulatedSeconds;
  return CurrentSpan(*this) + accumulatedSeconds;
}

int32_t ClockTimer::Remaining() const { return limitSeconds - Elapsed(); }

bool ClockTimer::Expired() const { return Elapsed() >= limitSeconds; }

// --- TimeLimit ---

void TimeLimit::Init(int32_t limit) {
  ClockTimer::Init(limit);
  shown = false;
}

void TimeLimit::InitAt(uint8_t hour, uint8_t minute, int32_t limit) {
  ClockTimer::InitAt(hour, minute, limit);
  shown = false;
}

void TimeLimit::SetPlace(int16_t px, int16_t py, int16_t pwidth, int16_t pheight) {
  x = px;
  y = py;
  width = pwidth;
  height = pheight;
  lastShown = kNothingShown;
  shown = true;
}

bool TimeLimit::Expired() const {
  if (doorParams.unlimitedTime) return false;
  return ClockTimer::Expired();
}

std::string TimeDisplay::Text() const {
  if (unlimited) return "- n/a -";
  return std::to_string(value) + (seconds ? " sec" : " min");
}

TimeDisplay TimeLimit::Display() const {
  if (doorParams.unlimitedTime) return {1440, false, true};
  int32_t remaining = Remaining();
  // Both divisions truncate toward zero, so the remainder has the sign of the time.
  int32_t minutes = remaining / 60;
  int32_t rest = remaining % 60;
  if (minutes <= 0) {
    // The last minute counts down in quarters, rounded up; time used up shows 0 sec.
    int32_t value = rest > 0 ? (rest / 15 + 1) * 15 : 0;
    if (value == 60) return {1, false, false};
    return {value, true, false};
  }
  return {minutes + (rest > 0 ? 1 : 0), false, false};
}

void TimeLimit::SetTextPlace(int16_t column, int16_t row) {
  textColumn = column;
  textRow = row;
  textShown.clear();
  shown = true;
}

namespace {

constexpr uint8_t kTextColours = 0x0F;         // white on black, as the board's labels
constexpr uint8_t kTextWarningColours = 0x0C;  // light red on black
constexpr size_t kTextWidth = 19;              // "Time Left: 65535 min"; padded to wipe

// The text line on the board: on the local screen, which the console mirror copies to
// the caller. The cursor, colours and window are left as they were.
void DrawTimeText(int16_t column, int16_t row, const std::string& line, bool warning) {
  namespace console = platform::console;
  console::OnWholeScreen([&] {
    console::SetTextAttr(warning ? kTextWarningColours : kTextColours);
    console::GotoXY(column, row);
    console::Write(line);
  });
}

}  // namespace

void TimeLimit::Refresh() {
  if (!shown) return;
  TimeDisplay shownNow = Display();
  if (!doorParams.ripMode) {
    // A caller without RIPscrip has no display until the sysop moves the limit.
    if (!textWanted || textColumn == 0 || !doorParams.remote) return;
    std::string line = "Time Left: " + shownNow.Text();
    line.resize(std::max(line.size(), kTextWidth), ' ');
    if (line == textShown) return;
    textShown = line;
    DrawTimeText(textColumn, textRow, line, shownNow.Warning());
    return;
  }
  if (shownNow.value == lastShown) return;
  lastShown = shownNow.value;

  rip::RipFontStyle(0, 0, 1, 0);
  if (shownNow.Warning()) {  // white on red
    rip::RipButtonStyle(width, height, 2, 0x8100, 0, 15, 15, 15, 8, 4, 0, 0, 0, 0, 0);
  } else {  // black on light grey
    rip::RipButtonStyle(width, height, 2, 0x8100, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  }
  rip::RipButton(x, y, 0, 0, 0, 0, 0, "<>" + shownNow.Text());
  if (buttonStyleChanged) buttonStyleChanged();
  rip::RipFlush();
}

void TimeLimit::Give(int32_t seconds) {
  if (doorParams.unlimitedTime) return;
  limitSeconds += seconds;
  textWanted = true;
  lastShown = kNothingShown;  // "45 sec" and "45 min" would look the same to Refresh
}

void TimeLimit::Take(int32_t seconds, int32_t leastLeft) {
  if (doorParams.unlimitedTime) return;
  int32_t floor = std::min(limitSeconds, Elapsed() + leastLeft);
  limitSeconds = std::max(limitSeconds - seconds, floor);
  textWanted = true;
  lastShown = kNothingShown;
}

void StartTimers() {
  timeLimit = TimeLimit{};
  // Until start-up knows the caller's limit nothing has run out: a "Press any key..."
  // shown before then waits for the key instead of taking an unset limit as expired.
  timeLimit.Init(kSecondsPerDay);
  buttonStyleChanged = nullptr;
}

}  // namespace door
