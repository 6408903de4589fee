/*
 * Converts between calendar dates and day numbers, and keeps the time as a start value plus scaled
 * host time or, in virtual mode, as a stored count. SetReal and SetVirtual choose the mode that
 * Now, Advance and Shift branch on.
 */
#include "platform/core/clock.h"

#include <cstdio>
#include <ctime>

namespace platform {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(CivilDate d) {
  // Years are counted from March, so a leap day falls last: 1970-01-01 has y 1969, era 4, yoe 369,
  // doy 306, doe 135080, giving 0.
  int64_t y = d.year - (d.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (d.month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int d = int(doy - (153 * mp + 2) / 5 + 1);
  int m = int(mp < 10 ? mp + 3 : mp - 9);
  return CivilDate{int(y + (m <= 2 ? 1 : 0)), m, d};
}

// Day 0 was a Thursday (4); adding 11 also keeps negative days in range: -1 gives 10 % 7 = 3.
int DayOfWeek(int64_t days) { return int(((days % 7) + 11) % 7); }

bool ParseIsoDateTime(const char* text, int64_t& us) {
  int y, mo, d, h = 0, mi = 0, s = 0;
  char t;
  int n = std::sscanf(text, "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &t, &h, &mi, &s);
  // Four fields mean a separator with no hour after it; an hour alone passes.
  if (n < 3 || (n > 3 && t != 'T' && t != ' ') || n == 4) return false;
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 ||
      s < 0)
    return false;
  us = (DaysFromCivil({y, mo, d}) * 86400 + h * 3600 + mi * 60 + s) * kUsPerSecond;
  return true;
}

static int64_t HostLocalNowUs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  tm local;
  localtime_r(&secs, &local);
  return (int64_t(secs) + local.tm_gmtoff) * kUsPerSecond + ts.tv_nsec / 1000;
}

void Clock::SetReal(double scale, int64_t startUs) {
  virtual_ = false;
  scale_ = scale > 0 ? scale : 1.0;
  startUs_ = startUs >= 0 ? startUs : HostLocalNowUs();
  hostStart_ = std::chrono::steady_clock::now();
}

void Clock::SetVirtual(int64_t startUs) {
  virtual_ = true;
  virtualUs_ = startUs;
}

int64_t Clock::Now() {
  if (virtual_) return virtualUs_;
  // The steady clock keeps changes to the host's time from making this one jump.
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - hostStart_)
                     .count();
  return startUs_ + int64_t(double(elapsed) * scale_);
}

void Clock::Advance(int64_t us) {
  if (virtual_ && us > 0) virtualUs_ += us;
}

void Clock::Shift(int64_t us) {
  if (virtual_)
    virtualUs_ += us;
  else
    startUs_ += us;
}

}  // namespace platform
