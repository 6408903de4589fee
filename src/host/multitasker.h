// Multitasker detection, time-slice release, tick waits and time-of-day arithmetic.
//
// Every waiting loop gives its idle time away with ReleaseTimeSlice, once per turn.
// DetectMultitasker finds out at program start which multitasker the door runs under,
// so that the release reaches it in the way it understands. Everything here talks to
// the machine through its interrupts, as the door would on a PC.
#pragma once
#include <cstdint>

namespace host {

// Values of `multitasker`.
enum Multitasker : uint8_t {
  kNoMultitasker = 0,
  kDoubleDos = 1,
  kDesqview = 2,
  kWindowsStandard = 3,  // Microsoft Windows in real or standard mode
  kWindowsEnhanced = 4,
  kOs2 = 5,
};

// Values of `timingMethod`: how WaitTicks measures.
enum TimingMethod : uint8_t {
  kTimingBiosClock = 0,  // interrupt 1Ah function 00h
  kTimingDosTime = 1,    // interrupt 21h function 2Ch, in hundredths
  kTimingTickCount = 2,  // the BIOS tick count at 0040h:006Ch
};

extern uint8_t multitasker;         // a Multitasker value
extern uint8_t doubleDosPartition;  // DoubleDOS's answer to function E4h at detection
extern uint8_t idleCallWorks;       // the interrupt 2Fh release has not failed yet
extern uint8_t timingMethod;        // a TimingMethod value

// Sets this unit's record to the starting state (no multitasker, release through
// interrupt 2Fh first, BIOS clock timing).
void StartMultitasker();

// Finds the multitasker; run once at program start, before the units that release.
void DetectMultitasker();
// Turns DoubleDOS task switching back on when detection turned it off.
void TaskSwitchingOn();
// Gives the rest of this time slice away; returns with interrupts enabled.
void ReleaseTimeSlice();
// Returns after about n timer ticks (one tick is 1/18.2 second), releasing while it
// waits. Always waits for the next tick edge first (releasing while it comes), so
// n = 0 waits up to one tick.
void WaitTicks(int16_t n);
// A short pause that gives nothing away (the BIOS wait, interrupt 15h function 86h),
// for the few waits of a millisecond inside the serial code.
void PauseMicroseconds(uint16_t us);
// Seconds since midnight of the DOS time.
int32_t SecondsOfDay();
// Seconds from start (a SecondsOfDay value) to now; a day is added when midnight passed.
int32_t SecondsSince(int32_t start);
// Moves the DOS date on by one day.
void AdvanceDate();

}  // namespace host
