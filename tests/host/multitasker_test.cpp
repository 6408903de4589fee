/*
 * Exercises multitasker detection, the release of time slices, timed waits, and the date and time
 * of day on an emulated machine. Tests first choose an emulated multitasker or set the virtual
 * clock, then call the host code and check its globals, the emulation's counters or the time that
 * passed. DetectMultitasker sets timingMethod and idleCallWorks anew, so a test that wants another
 * timing method assigns it after the fixture's start-up. Idling moves the virtual clock on, which
 * makes the length of a wait measurable.
 */
#include "host/multitasker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/multitasker_emulation.h"
#include "support/machine_fixture.h"

using platform::EmulatedMultitasker;
using platform::Regs;
using testsupport::At;

namespace {

class Multitasker : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    host::StartMultitasker();
  }
  // Microseconds of the local time of day at tick k after midnight (the first
  // microsecond at which the BIOS count shows k).
  static int64_t TickEdge(int64_t k) {
    // Adding kTicksPerDay - 1 makes the division round up. Rounded down, the result could be a
    // microsecond that still belongs to tick k - 1.
    return (k * platform::kUsPerDay + platform::kTicksPerDay - 1) / platform::kTicksPerDay;
  }
  int64_t DayStart(int y, int mo, int d) { return At(y, mo, d, 0, 0, 0); }
  // Asks DOS through interrupt 21h, function 2Ah, which returns the year in CX, the month in DH
  // and the day in DL. The tests thus see the date a program would see.
  platform::CivilDate DosDate() {
    Regs r;
    r.ax = 0x2A00;
    m.Int(0x21, r);
    return {r.cx, r.dh(), r.dl()};
  }
};

TEST_F(Multitasker, DetectsEachEmulatedMultitasker) {
  struct Case {
    const char* name;
    EmulatedMultitasker kind;
    uint8_t expected;
  } cases[] = {
      {"none", EmulatedMultitasker::kNone, host::kNoMultitasker},
      {"desqview", EmulatedMultitasker::kDesqview, host::kDesqview},
      {"doubledos", EmulatedMultitasker::kDoubleDos, host::kDoubleDos},
      {"windows", EmulatedMultitasker::kWindows, host::kWindowsStandard},
      {"windows-enhanced", EmulatedMultitasker::kWindowsEnhanced, host::kWindowsEnhanced},
      {"os2", EmulatedMultitasker::kOs2, host::kOs2},
  };
  for (const Case& c : cases) {
    platform::SetMultitasker(c.kind);
    // Detection must replace all three values: 99, the cleared flag and the tick-count method
    // differ from what is expected below, so one left untouched would show.
    host::multitasker = 99;
    host::idleCallWorks = 0;
    host::timingMethod = host::kTimingTickCount;
    host::DetectMultitasker();
    EXPECT_EQ(host::multitasker, c.expected) << "case=" << c.name;
    EXPECT_EQ(host::idleCallWorks, 1) << "case=" << c.name;
    EXPECT_EQ(host::timingMethod, host::kTimingBiosClock) << "case=" << c.name;
  }
}

TEST_F(Multitasker, DoubleDosInvisiblePartitionSwitchesTaskingOffUntilTurnedOn) {
  for (uint8_t partition : {1, 2}) {
    platform::SetMultitasker(EmulatedMultitasker::kDoubleDos);
    platform::multitaskerEmulation.doubleDosPartition = partition;
    host::DetectMultitasker();
    EXPECT_EQ(host::doubleDosPartition, partition);
    // Detection switches tasking off in partition 2 only. In partition 1 it is on already, and
    // TaskSwitchingOn leaves it so.
    EXPECT_EQ(platform::multitaskerEmulation.taskSwitchingOff, partition == 2);
    host::TaskSwitchingOn();
    EXPECT_FALSE(platform::multitaskerEmulation.taskSwitchingOff);
  }
}

TEST_F(Multitasker, FirstReleaseFallsBackToDosIdleAndLaterOnesUseOnlyIt) {
  std::vector<std::string> calls;
  auto multiplex = m.HookVector(0x2F, [&](Regs& r) {
    calls.push_back("2F " + std::to_string(r.ax));
    // AL comes back as 80h, the sign that the release call is not supported. The hook does not
    // pass calls on, so no emulated multitasker behind it can answer.
    r.al(0x80);  // nobody answers the release
  });
  platform::FarPtr dosIdle;
  auto idle = m.HookVector(
      0x28,
      [&](Regs& r) {
        calls.push_back("28");
        m.Call(dosIdle, r);
      },
      &dosIdle);
  host::DetectMultitasker();
  // Detection may have used the hooked interrupts itself, so the list is emptied to hold only what
  // the releases do.
  calls.clear();
  uint32_t ticks = m.Ticks();
  // Interrupts are turned off first so that the check after the release proves that it turns them
  // on.
  m.Cli();
  host::ReleaseTimeSlice();
  EXPECT_TRUE(m.InterruptsEnabled());
  EXPECT_EQ(calls, (std::vector<std::string>{"2F " + std::to_string(0x1680), "28"}));
  // The failed release clears the flag, and the two later calls then go straight to interrupt 28h
  // without trying 2Fh again.
  EXPECT_EQ(host::idleCallWorks, 0);
  calls.clear();
  host::ReleaseTimeSlice();
  host::ReleaseTimeSlice();
  EXPECT_EQ(calls, (std::vector<std::string>{"28", "28"}));
  // Each interrupt 28h really idled: the virtual clock moved a tick each time.
  EXPECT_EQ(m.Ticks() - ticks, 3u);
}

TEST_F(Multitasker, ReleaseReachesEachMultitaskerAsIdling) {
  struct Case {
    const char* name;
    EmulatedMultitasker kind;
  } cases[] = {
      {"desqview", EmulatedMultitasker::kDesqview},
      {"doubledos", EmulatedMultitasker::kDoubleDos},
      {"windows-enhanced", EmulatedMultitasker::kWindowsEnhanced},
      {"os2", EmulatedMultitasker::kOs2},
  };
  for (const Case& c : cases) {
    platform::SetMultitasker(c.kind);
    host::DetectMultitasker();
    uint32_t ticks = m.Ticks();
    host::ReleaseTimeSlice();
    host::ReleaseTimeSlice();
    // Two releases are counted and two ticks pass, one for each, while idleCallWorks stays 1: the
    // multitasker's own call was answered.
    EXPECT_EQ(platform::multitaskerEmulation.releases, 2u) << "case=" << c.name;
    EXPECT_EQ(host::idleCallWorks, 1) << "case=" << c.name;
    EXPECT_EQ(m.Ticks() - ticks, 2u) << "case=" << c.name;
  }
}

// WaitTicks from just after a tick edge: how long it took, in ticks and microseconds.
TEST_F(Multitasker, WaitTicksZeroAndSixForEachMethod) {
  struct Case {
    uint8_t method;
    int16_t n;
    // minUs is inclusive and maxUs exclusive. In the DOS time case, the 10000 allows for reaching
    // the next hundredth and TickEdge(1) for a last idle that overshoots by up to a tick.
    int64_t minUs, maxUs;  // elapsed, from just after a tick edge
  } cases[] = {
      // Zero still waits for the next tick edge (one tick away), then one release.
      {host::kTimingBiosClock, 0, TickEdge(1), TickEdge(3)},
      {host::kTimingDosTime, 0, TickEdge(1), TickEdge(3)},
      {host::kTimingTickCount, 0, TickEdge(1), TickEdge(3)},
      // Six ticks counted from the edge.
      {host::kTimingBiosClock, 6, TickEdge(7), TickEdge(8)},
      // DOS time: 6 ticks are 33 hundredths (5.5 each), counted from a hundredths edge.
      {host::kTimingDosTime, 6, 330000, 330000 + 10000 + TickEdge(1)},
      {host::kTimingTickCount, 6, TickEdge(7), TickEdge(8)},
  };
  for (const Case& c : cases) {
    // Starting 10 us past an edge leaves nearly a whole tick before the next one. That is why six
    // ticks counted from an edge take about 1 + 6 = 7 ticks in all.
    int64_t start = DayStart(1995, 2, 28) + TickEdge(1000) + 10;
    m.clock.SetVirtual(start);
    m.UpdateClock();
    host::timingMethod = c.method;
    host::WaitTicks(c.n);
    int64_t elapsed = m.clock.Now() - start;
    std::string name = "method=" + std::to_string(c.method) + " n=" + std::to_string(c.n);
    EXPECT_GE(elapsed, c.minUs) << name;
    EXPECT_LT(elapsed, c.maxUs) << name;
  }
}

// A wait between two lock retries idles the machine for all of its ticks, the wait for
// the first tick edge included. On the virtual clock every clock read costs 100 us, so
// a wait that spins on the clock shows as a stretch of time between two idle calls
// (or before the first): it must never be more than a few reads long.
TEST_F(Multitasker, WaitTicksIdlesInsteadOfSpinningOnTheClock) {
  int idles = 0;
  int64_t lastIdle = 0, longestBusy = 0;
  platform::FarPtr dosIdle;
  auto idle = m.HookVector(
      0x28,
      [&](Regs& r) {
        ++idles;
        // Measures from the end of the previous idle call to the start of this one. lastIdle is
        // taken again after the chained handler returns, so the idle time itself does not count as
        // busy.
        longestBusy = std::max(longestBusy, m.clock.Now() - lastIdle);
        m.Call(dosIdle, r);
        lastIdle = m.clock.Now();
      },
      &dosIdle);
  const uint8_t methods[] = {host::kTimingBiosClock, host::kTimingDosTime,
                             host::kTimingTickCount};
  for (uint8_t method : methods) {
    int64_t start = DayStart(1995, 2, 28) + TickEdge(1000) + 10;
    m.clock.SetVirtual(start);
    m.UpdateClock();
    host::timingMethod = method;
    idles = 0;
    // Starting from the wait's own start makes the stretch before the first idle call count too.
    lastIdle = start;
    longestBusy = 0;
    host::WaitTicks(9);
    // The hook cannot see the stretch after the last idle call, so it is added here.
    longestBusy = std::max(longestBusy, m.clock.Now() - lastIdle);
    EXPECT_GE(idles, 9) << "method=" << int(method);
    // 2000 us is the cost of 20 clock reads at 100 us each, far less than one tick.
    EXPECT_LT(longestBusy, 2000) << "method=" << int(method);
  }
}

TEST_F(Multitasker, WaitsEndWhenTheTickCountGoesBack) {
  struct Case {
    const char* name;
    uint8_t method;
    // Twenty ticks after 0xFFFE the count is 0x10012, whose low 16 bits are only 0x12. The other
    // cases start three ticks before midnight, where the count of the day starts again at 0. A
    // wait for a plain larger value would run far past the upper bound below.
    int64_t start;  // microseconds
  } cases[] = {
      {"16-bit wrap, BIOS clock", host::kTimingBiosClock,
       DayStart(1995, 3, 1) + TickEdge(0xFFFE) + 10},
      {"midnight, BIOS clock", host::kTimingBiosClock,
       DayStart(1995, 3, 1) + TickEdge(platform::kTicksPerDay - 3) + 10},
      {"midnight, tick count", host::kTimingTickCount,
       DayStart(1995, 3, 1) + TickEdge(platform::kTicksPerDay - 3) + 10},
      {"midnight, DOS time", host::kTimingDosTime,
       DayStart(1995, 3, 1) + TickEdge(platform::kTicksPerDay - 3) + 10},
  };
  for (const Case& c : cases) {
    m.clock.SetVirtual(c.start);
    m.UpdateClock();
    host::timingMethod = c.method;
    host::WaitTicks(20);
    int64_t elapsed = m.clock.Now() - c.start;
    EXPECT_GE(elapsed, 19 * platform::kUsPerTick) << "case=" << c.name;
    EXPECT_LT(elapsed, 23 * platform::kUsPerTick) << "case=" << c.name;
  }
}

TEST_F(Multitasker, WaitThatSeesMidnightAdvancesTheDosDate) {
  struct Case {
    int year;
    platform::CivilDate after;
  } cases[] = {{1996, {1996, 2, 29}}, {1995, {1995, 3, 1}}};
  for (const Case& c : cases) {
    m.clock.SetVirtual(At(c.year, 2, 28, 23, 59, 59));
    // The reset follows the clock change so that the machine starts on 28 February of that year,
    // and the host code is then started again on it.
    m.Reset();
    host::StartMultitasker();
    // 40 ticks are about 2.2 seconds, enough to cross midnight from 23:59:59. Only 1996 is a leap
    // year, so only there is the next day 29 February.
    host::WaitTicks(40);
    platform::CivilDate d = DosDate();
    EXPECT_EQ(d.year, c.after.year) << "case=" << c.year;
    EXPECT_EQ(d.month, c.after.month) << "case=" << c.year;
    EXPECT_EQ(d.day, c.after.day) << "case=" << c.year;
  }
}

TEST_F(Multitasker, AdvanceDateRollsMonthsAndYears) {
  struct Case {
    platform::CivilDate from, to;
  } cases[] = {
      {{1996, 2, 28}, {1996, 2, 29}}, {{1996, 2, 29}, {1996, 3, 1}},
      {{1995, 2, 28}, {1995, 3, 1}},  {{1995, 4, 30}, {1995, 5, 1}},
      {{1995, 12, 31}, {1996, 1, 1}}, {{1995, 1, 15}, {1995, 1, 16}},
  };
  for (const Case& c : cases) {
    // The date is set in DOS directly, so this checks the calendar step alone, without a wait or a
    // midnight.
    m.SetDosDate(c.from);
    host::AdvanceDate();
    platform::CivilDate d = DosDate();
    std::string name = std::to_string(c.from.year) + "-" + std::to_string(c.from.month) + "-" +
                       std::to_string(c.from.day);
    EXPECT_EQ(d.year, c.to.year) << "case=" << name;
    EXPECT_EQ(d.month, c.to.month) << "case=" << name;
    EXPECT_EQ(d.day, c.to.day) << "case=" << name;
  }
}

TEST_F(Multitasker, SecondsSinceAcrossMidnight) {
  m.clock.SetVirtual(At(1995, 2, 28, 23, 59, 58));
  int32_t start = host::SecondsOfDay();
  EXPECT_EQ(start, 86398);
  m.clock.Advance(3 * platform::kUsPerSecond);
  EXPECT_EQ(host::SecondsOfDay(), 1);
  // The plain difference is 1 - 86398 = -86397; a day of 86400 seconds added gives 3. With equal
  // times the result is 0, not a whole day.
  EXPECT_EQ(host::SecondsSince(start), 3);
  EXPECT_EQ(host::SecondsSince(host::SecondsOfDay()), 0);
}

}  // namespace
