// The door's timers: a 16-bit BIOS-tick timer (inactivity), a whole-second
// time-of-day timer with stop, pause and resume (the game clock), and the caller's
// time limit, which also shows the remaining time as a small RIPscrip button (and, once
// the sysop has moved the limit, as a line of text on the board a caller without
// RIPscrip sees).
#pragma once
#include <cstdint>
#include <string>

namespace door {

// Counts BIOS ticks (about 18.2 a second) in 16 bits: it measures at most 65,535
// ticks, about an hour, before it wraps.
struct TickTimer {
  uint16_t startTicks = 0;
  uint16_t limitTicks = 0;

  void Start(uint16_t limit);
  uint16_t Elapsed() const;  // modulo 65,536
  bool Expired() const;
};

// Counts whole seconds by the DOS time of day. It measures correctly across one
// midnight, not across more than 24 hours.
struct ClockTimer {
  uint8_t startHour = 0, startMinute = 0, startSecond = 0;
  uint8_t stopHour = 0, stopMinute = 0, stopSecond = 0;
  int32_t limitSeconds = 0;
  bool running = false;
  bool paused = false;
  int32_t accumulatedSeconds = 0;

  void Init();  // keeps the limit it had
  void Init(int32_t limit);
  void InitAt(uint8_t hour, uint8_t minute);
  void InitAt(uint8_t hour, uint8_t minute, int32_t limit);
  void Stop();
  void Pause();
  void Resume();
  int32_t Elapsed() const;
  int32_t Remaining() const;  // negative once the limit is exceeded
  bool Expired() const;
};

// What the remaining-time displays show: whole minutes rounded up, in the last minute
// 45, 30, 15 and 0 seconds; 1,440 minutes for a caller without a limit.
struct TimeDisplay {
  int32_t value = 0;
  bool seconds = false;  // the unit: seconds, else minutes
  bool unlimited = false;
  // "12 min", "45 sec", "- n/a -".
  std::string Text() const;
  // Seconds, or 5 minutes or less: shown white on red.
  bool Warning() const { return !unlimited && (seconds || value <= 5); }
};

// The caller's time limit and its on-screen indicator.
struct TimeLimit : ClockTimer {
  bool shown = false;
  int16_t x = 0, y = 0, width = 0, height = 0;
  int32_t lastShown = kNothingShown;
  // The text line for a caller without RIPscrip: its cell on the board (column 0 while
  // no board gave one), drawn only once the sysop has moved the limit (textWanted), so
  // that a call the sysop leaves alone sends what it always sent.
  int16_t textColumn = 0, textRow = 0;
  bool textWanted = false;
  std::string textShown;  // the line last drawn, empty when none is on the board

  // Matches no value the display can show, so the next Refresh draws.
  static constexpr int32_t kNothingShown = -2257;

  void Init(int32_t limit);
  void InitAt(uint8_t hour, uint8_t minute, int32_t limit);
  void SetPlace(int16_t px, int16_t py, int16_t pwidth, int16_t pheight);
  // The text line's cell, given by every drawing of the board (both screens are new).
  void SetTextPlace(int16_t column, int16_t row);
  void Show() { shown = true; }
  void Hide() { shown = false; }
  TimeDisplay Display() const;
  // Redraws the display when the shown value changed; sends nothing otherwise.
  void Refresh();
  // False whenever the caller has unlimited time.
  bool Expired() const;
  // The sysop gives the caller seconds more, or takes seconds away without leaving
  // fewer than leastLeft (a limit already below that is not raised). A caller without
  // a limit keeps having none. The displays show the new value at their next Refresh.
  void Give(int32_t seconds);
  void Take(int32_t seconds, int32_t leastLeft);
};

// The one time limit of the call, initialised by the door's start-up.
extern TimeLimit timeLimit;

// Called after Refresh has sent a button style of its own, so that whoever caches the
// terminal's current button style (the board) knows it is no longer in force.
// Nothing is called while it is empty.
extern void (*buttonStyleChanged)();

// Sets the time limit (a whole day from now, until start-up sets the caller's) and the
// hook to the starting state.
void StartTimers();

}  // namespace door
