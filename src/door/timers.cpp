#include "door/timers.h"

#include <string>

#include "door/door.h"
#include "platform/machine.h"
#include "platform/memory.h"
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

namespace {

// What the display shows: a value and its unit.
struct TimeDisplay {
  int32_t value;
  bool seconds;  // the unit: seconds, else minutes
};

TimeDisplay TimeDisplayFor(int32_t remainingSeconds, bool unlimited) {
  if (unlimited) return {1440, false};
  // Both divisions truncate toward zero, so the remainder has the sign of the time.
  int32_t minutes = remainingSeconds / 60;
  int32_t rest = remainingSeconds % 60;
  if (minutes <= 0) {
    // The last minute counts down in quarters, rounded up; time used up shows 0 sec.
    int32_t value = rest > 0 ? (rest / 15 + 1) * 15 : 0;
    if (value == 60) return {1, false};
    return {value, true};
  }
  return {minutes + (rest > 0 ? 1 : 0), false};
}

}  // namespace

void TimeLimit::Refresh() {
  if (!shown) return;
  bool unlimited = doorParams.unlimitedTime;
  TimeDisplay shownNow = TimeDisplayFor(unlimited ? 0 : Remaining(), unlimited);
  if (shownNow.value == lastShown) return;
  // A text-mode caller has no display; it is drawn once RIPscrip can show it.
  if (!doorParams.ripMode) return;
  lastShown = shownNow.value;

  std::string text = unlimited ? "- n/a -"
                               : std::to_string(shownNow.value) +
                                     (shownNow.seconds ? " sec" : " min");
  bool warning = shownNow.seconds || shownNow.value <= 5;

  rip::RipFontStyle(0, 0, 1, 0);
  if (warning) {  // white on red
    rip::RipButtonStyle(width, height, 2, 0x8100, 0, 15, 15, 15, 8, 4, 0, 0, 0, 0, 0);
  } else {  // black on light grey
    rip::RipButtonStyle(width, height, 2, 0x8100, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  }
  rip::RipButton(x, y, 0, 0, 0, 0, 0, "<>" + text);
  if (buttonStyleChanged) buttonStyleChanged();
  rip::RipFlush();
}

void StartTimers() {
  timeLimit = TimeLimit{};
  // Until start-up knows the caller's limit nothing has run out: a "Press any key..."
  // shown before then waits for the key instead of taking an unset limit as expired.
  timeLimit.Init(kSecondsPerDay);
  buttonStyleChanged = nullptr;
}

}  // namespace door
