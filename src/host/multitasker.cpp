#include "host/multitasker.h"

#include "platform/core/machine.h"

namespace host {

uint8_t multitasker = kNoMultitasker;
uint8_t doubleDosPartition = 0;
uint8_t idleCallWorks = 1;
uint8_t timingMethod = kTimingBiosClock;

namespace {

platform::Machine& M() { return platform::machine(); }

// Interrupt 21h with the given AX; returns the registers as DOS left them.
platform::Regs Dos(uint16_t ax) {
  platform::Regs r;
  r.ax = ax;
  M().Int(0x21, r);
  return r;
}

// Interrupt 1Ah function 00h: the low word of the tick count. A set midnight flag
// moves the date on, since this read clears the flag DOS would otherwise use.
uint16_t ReadClockLow() {
  platform::Regs r;
  r.ax = 0x0000;
  M().Int(0x1A, r);
  if (r.al() != 0) AdvanceDate();
  return r.dx;
}

uint8_t ReadHundredths() { return Dos(0x2C00).dl(); }

// The 32-bit count is read a byte at a time, so the timer may move it in between:
// read until two reads agree.
uint32_t ReadTickCount() {
  uint32_t a = M().mem.Read32(platform::kBdaTickCount);
  for (;;) {
    uint32_t b = M().mem.Read32(platform::kBdaTickCount);
    if (a == b) return a;
    a = b;
  }
}

// Each wait counts from a tick edge. Reading the clock until the edge comes would keep
// the processor busy for up to a whole tick of every wait (a tenth of the time while
// lock retries wait 9 ticks apart), so the wait for the edge releases too: the machine
// then sleeps until the edge, and a multitasker gets the time.
void WaitBiosClock(int16_t n) {
  uint16_t kept = ReadClockLow();
  uint16_t prev;
  do {
    ReleaseTimeSlice();
    prev = ReadClockLow();
  } while (prev == kept);
  int32_t left = n;
  do {
    ReleaseTimeSlice();
    uint16_t now = ReadClockLow();
    // A count below prev went back: either the 16-bit wrap (the unsigned 16-bit
    // difference is then the true step) or the reset to 0 at midnight (then one tick
    // to the reset plus the ticks since), so the wait still ends after about n ticks.
    if (now >= prev)
      left -= now - prev;
    else if (uint16_t(now - prev) < 0x8000u)
      left -= uint16_t(now - prev);
    else
      left -= int32_t(now) + 1;
    prev = now;
  } while (left > 0);
}

void WaitDosTime(int16_t n) {
  // Hundredths of a second: 5.5 per tick, truncating division.
  int32_t h = n / 2 + 5 * int32_t(n);
  uint8_t kept = ReadHundredths();
  uint8_t prev;
  do {
    ReleaseTimeSlice();
    prev = ReadHundredths();
  } while (prev == kept);
  do {
    ReleaseTimeSlice();
    uint8_t now = ReadHundredths();
    h -= now >= prev ? now - prev : (100 - prev) + now;
    prev = now;
  } while (h > 0);
}

void WaitTickCount(int16_t n) {
  uint32_t kept = ReadTickCount();
  uint32_t t0;
  do {
    ReleaseTimeSlice();
    t0 = ReadTickCount();
  } while (t0 == kept);
  // The count restarts from 0 at midnight: past that point the ticks already waited
  // before midnight still count, so the target moves down by the day's length.
  int64_t target = int64_t(t0) + n;
  uint32_t last = t0;
  for (;;) {
    ReleaseTimeSlice();
    uint32_t now = ReadTickCount();
    if (now < last) target -= int64_t(last) + 1;
    last = now;
    if (int64_t(now) >= target) break;
  }
}

}  // namespace

void StartMultitasker() {
  multitasker = kNoMultitasker;
  doubleDosPartition = 0;
  idleCallWorks = 1;
  timingMethod = kTimingBiosClock;
}

void DetectMultitasker() {
  idleCallWorks = 1;
  timingMethod = kTimingBiosClock;
  multitasker = kNoMultitasker;

  platform::Regs r;
  r.ax = 0x2B01;  // DESQview: "set date" with its signature in CX:DX
  r.cx = 0x4445;
  r.dx = 0x5351;
  r.es = 0x00B0;
  r.di = 0;
  M().Int(0x21, r);
  if (r.al() != 0xFF) {
    multitasker = kDesqview;
  } else {
    r = {};
    r.ax = 0x1600;  // Windows enhanced mode installation check
    M().Int(0x2F, r);
    if (r.al() != 0x00 && r.al() != 0x80) {
      multitasker = kWindowsEnhanced;
    } else {
      r = {};
      r.ax = 0x4680;  // Windows real or standard mode
      M().Int(0x2F, r);
      if (r.ax == 0) {
        multitasker = kWindowsStandard;
      } else if (Dos(0x3000).al() == 20) {  // OS/2 reports DOS version 20
        multitasker = kOs2;
      } else if (Dos(0xE400).al() != 0) {  // DoubleDOS
        multitasker = kDoubleDos;
      }
    }
  }

  // DoubleDOS: an invisible partition (answer 2) turns task switching off until the
  // port and host units start.
  if (multitasker == kDoubleDos) {
    doubleDosPartition = Dos(0xE400).al();
    if (doubleDosPartition == 2) Dos(0xEA00);
  }
}

void TaskSwitchingOn() {
  if (multitasker == kDoubleDos && doubleDosPartition == 2) Dos(0xEB00);
}

void ReleaseTimeSlice() {
  platform::Regs r;
  if (multitasker == kDesqview) {
    r.ax = 0x1000;
    M().Int(0x15, r);
  } else if (multitasker == kDoubleDos) {
    Dos(0xEE01);
  } else {
    bool released = false;
    if (idleCallWorks) {
      r.ax = 0x1680;
      M().Int(0x2F, r);
      if (r.al() == 0)
        released = true;
      else
        idleCallWorks = 0;
    }
    if (!released) M().Int(0x28, r);
  }
  M().Sti();
}

void WaitTicks(int16_t n) {
  switch (timingMethod) {
    case kTimingBiosClock:
      WaitBiosClock(n);
      break;
    case kTimingDosTime:
      WaitDosTime(n);
      break;
    case kTimingTickCount:
      WaitTickCount(n);
      break;
    default:
      break;  // an unknown method does not wait
  }
}

int32_t SecondsOfDay() {
  platform::Regs r = Dos(0x2C00);
  return int32_t(r.ch()) * 3600 + int32_t(r.cl()) * 60 + r.dh();
}

int32_t SecondsSince(int32_t start) {
  int32_t now = SecondsOfDay();
  if (now < start) now += 86400;
  return now - start;
}

void AdvanceDate() {
  static const uint8_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  platform::Regs r = Dos(0x2A00);
  uint16_t year = r.cx;
  uint8_t month = r.dh();
  uint8_t day = r.dl();
  uint8_t length = kMonthDays[(month >= 1 && month <= 12 ? month : 1) - 1];
  if (month == 2 && year % 4 == 0) length = 29;
  ++day;
  if (day > length) {
    day = 1;
    ++month;
    if (month > 12) {
      month = 1;
      ++year;
    }
  }
  platform::Regs s;
  s.ax = 0x2B00;
  s.cx = year;
  s.dh(month);
  s.dl(day);
  M().Int(0x21, s);
}

void PauseMicroseconds(uint16_t us) {
  platform::Regs r;
  r.ah(0x86);  // AH=86h wait CX:DX microseconds
  r.cx = 0;
  r.dx = us;
  platform::machine().Int(0x15, r);
}

}  // namespace host
