// The machine's clock: local date and time as microseconds since 1970-01-01 00:00.
// Real by default (the host's local time, optionally shifted and sped up); tests use a
// virtual clock that moves only when the program idles or reads the time.
#pragma once
#include <chrono>
#include <cstdint>

namespace platform {

inline constexpr int64_t kUsPerSecond = 1000000;
inline constexpr int64_t kUsPerDay = 86400 * kUsPerSecond;
inline constexpr uint32_t kTicksPerDay = 0x1800B0;  // 1,573,040: 18.2065 ticks a second
inline constexpr int64_t kUsPerTick = 54925;         // one tick, rounded

struct CivilDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

int64_t DaysFromCivil(CivilDate d);
CivilDate CivilFromDays(int64_t days);
int DayOfWeek(int64_t days);  // 0 Sunday
// Parses "YYYY-MM-DD[THH:MM[:SS]]"; false when it is not one.
bool ParseIsoDateTime(const char* text, int64_t& us);

class Clock {
 public:
  // Real clock starting at the host's local time (or at startUs when given).
  void SetReal(double scale = 1.0, int64_t startUs = -1);
  // Virtual clock standing at startUs until advanced.
  void SetVirtual(int64_t startUs);
  bool IsVirtual() const { return virtual_; }

  int64_t Now();                 // microseconds of local date-time
  void Advance(int64_t us);      // virtual only; a real clock ignores it
  void Shift(int64_t us);        // moves the machine's time, never the host's

  // What a clock read costs on the virtual clock, so that a program that polls the
  // time without idling still sees it move.
  void NoteRead() {
    if (virtual_) virtualUs_ += kReadStepUs;
  }
  static constexpr int64_t kReadStepUs = 100;

 private:
  bool virtual_ = false;
  int64_t virtualUs_ = 0;
  double scale_ = 1.0;
  int64_t startUs_ = 0;
  std::chrono::steady_clock::time_point hostStart_{};
};

}  // namespace platform
