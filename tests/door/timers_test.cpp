/*
 * Checks the door's timers on the fixture's virtual clock, which the tests move by hand, so that
 * hours pass without waiting. The time limit is tested together with its RIP display, whose output
 * collects in ripOut; the clock timer is tested for midnight, pauses and stopping, and the tick
 * timer for its limit and its 16-bit wrap.
 */
#include "door/timers.h"

#include <gtest/gtest.h>

#include <string>

#include "door/door.h"
#include "support/door_fixture.h"

namespace {

using testsupport::At;

constexpr int64_t kSecond = platform::kUsPerSecond;

// Microseconds of n BIOS ticks.
int64_t Ticks(int64_t n) { return n * platform::kUsPerDay / platform::kTicksPerDay; }

// The whole line the remaining-time display sends at (410, 300), 100 x 12.
std::string IndicatorLine(const std::string& text, bool warning) {
  // Coordinates are base-36 pairs: BE is 11 * 36 + 14 = 410 and 8C is 8 * 36 + 12 = 300, while 2S
  // and 0C give the size, 100 by 12. Only the colour digits and the text vary.
  return std::string("\x01|Y00000100|1B2S0C020PHC00") +
         (warning ? "0F0F0F0804" : "000F0F0807") + "00000000000000" +
         "|1UBE8C00000000<>" + text + "\r\n";
}

class TimeLimitTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::doorParams.ripMode = true;
    door::doorParams.unlimitedTime = false;
  }
  // A limit with exactly `remaining` seconds left, its display placed and refreshed.
  std::string RefreshWith(int32_t remaining) {
    if (remaining >= 0) {
      door::timeLimit.Init(remaining);
    } else {
      // A limit cannot start out overrun, so -5 is reached by starting at 0 and letting 5 seconds
      // pass.
      door::timeLimit.Init(0);
      m.clock.Advance(-remaining * kSecond);
    }
    door::timeLimit.SetPlace(410, 300, 100, 12);
    // Clearing after the placement leaves only what Refresh sends. Neighbouring cases with the
    // same text still expect a full line, so setting up again must make the display forget what it
    // last showed.
    ripOut.clear();
    door::timeLimit.Refresh();
    return ripOut;
  }
};

TEST_F(TimeLimitTest, ShowsMinutesRoundedUpAndTheLastMinuteInQuarters) {
  struct Case {
    const char* name;
    int32_t remaining;
    const char* text;
    bool warning;
  };
  // Minutes round up, so 301 s reads 6 min; the warning colours start at exactly 300 s. Below a
  // minute the value goes to the next quarter above: 44 / 15 = 2, so 3 * 15 = 45 sec, and 15 s
  // already reads 30 sec. From 45 to 59 s that quarter is the full minute.
  const Case cases[] = {
      {"61 s", 61, "2 min", true},   {"60 s", 60, "1 min", true},
      {"59 s", 59, "1 min", true},    {"45 s", 45, "1 min", true},
      {"44 s", 44, "45 sec", true},   {"15 s", 15, "30 sec", true},
      {"14 s", 14, "15 sec", true},   {"1 s", 1, "15 sec", true},
      {"0 s", 0, "0 sec", true},      {"-5 s", -5, "0 sec", true},
      {"-65 s", -65, "0 sec", true},  {"6 min", 360, "6 min", false},
      {"5 min", 300, "5 min", true},  {"5 min 1 s", 301, "6 min", false},
      {"12 min", 720, "12 min", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RefreshWith(c.remaining), IndicatorLine(c.text, c.warning)) << "case=" << c.name;
  }
}

TEST_F(TimeLimitTest, UnlimitedTimeShowsNotApplicableOnGreyAndNeverExpires) {
  door::doorParams.unlimitedTime = true;
  EXPECT_EQ(RefreshWith(0), IndicatorLine("- n/a -", false));
  // 100,000 s is more than a day. Expired consults the flag at each call, so clearing it below
  // brings the overrun limit into force without a new Init.
  m.clock.Advance(100000 * kSecond);
  EXPECT_FALSE(door::timeLimit.Expired());
  door::doorParams.unlimitedTime = false;
  EXPECT_TRUE(door::timeLimit.Expired());
}

TEST_F(TimeLimitTest, DrawsOnlyWhenTheShownValueChanges) {
  int styleResets = 0;
  // The lambda reaches the local count through a static pointer and so needs no capture.
  static int* counter;
  counter = &styleResets;
  door::buttonStyleChanged = [] { ++*counter; };

  EXPECT_EQ(RefreshWith(75), IndicatorLine("2 min", true));
  EXPECT_EQ(styleResets, 1);
  m.clock.Advance(14 * kSecond);  // 61 left: still 2 min
  ripOut.clear();
  door::timeLimit.Refresh();
  EXPECT_EQ(ripOut, "");
  m.clock.Advance(1 * kSecond);  // 60 left
  door::timeLimit.Refresh();
  EXPECT_EQ(ripOut, IndicatorLine("1 min", true));
  EXPECT_EQ(styleResets, 2);
}

TEST_F(TimeLimitTest, HiddenOrTextModeSendsNothingAndDrawsOnceRipIsOn) {
  door::timeLimit.Init(600);
  door::timeLimit.SetPlace(410, 300, 100, 12);
  door::timeLimit.Hide();
  door::timeLimit.Refresh();
  door::timeLimit.Show();
  door::doorParams.ripMode = false;
  for (int i = 0; i < 3; ++i) door::timeLimit.Refresh();
  EXPECT_EQ(ripOut, "");
  // Had text mode recorded 10 min as shown, the first refresh in RIP mode would see no change and
  // draw nothing.
  EXPECT_EQ(door::timeLimit.lastShown, door::TimeLimit::kNothingShown);
  door::doorParams.ripMode = true;
  door::timeLimit.Refresh();
  EXPECT_EQ(ripOut, IndicatorLine("10 min", false));
}

TEST_F(TimeLimitTest, ExpiresWhenTheLimitIsReached) {
  door::timeLimit.Init(60);
  m.clock.Advance(59 * kSecond);
  EXPECT_FALSE(door::timeLimit.Expired());
  // The limit expires when elapsed time equals it, not one second later.
  m.clock.Advance(1 * kSecond);
  EXPECT_TRUE(door::timeLimit.Expired());
  EXPECT_EQ(door::timeLimit.Remaining(), 0);
}

TEST_F(TimeLimitTest, InitAtCountsFromTheLogonTime) {
  // Clock at 12:00:00; the caller logged on at 11:50 with 15 minutes.
  door::timeLimit.InitAt(11, 50, 15 * 60);
  // From 11:50 to 12:00 is 600 s, which leaves 300 of the 900.
  EXPECT_EQ(door::timeLimit.Elapsed(), 600);
  EXPECT_EQ(door::timeLimit.Remaining(), 300);
}

using ClockTimerTest = testsupport::DoorTest;

TEST_F(ClockTimerTest, CountsAcrossMidnight) {
  m.clock.SetVirtual(At(1995, 2, 28, 23, 59, 30));
  door::ClockTimer t;
  t.Init(3600);
  // The time of day falls from 86,370 s to 30 s here; adding a day's 86,400 to the difference
  // gives the 60.
  m.clock.Advance(60 * kSecond);
  EXPECT_EQ(t.Elapsed(), 60);
  EXPECT_EQ(t.Remaining(), 3540);
}

TEST_F(ClockTimerTest, PausesTakeOutThePausedSpans) {
  door::ClockTimer t;
  t.Init();
  m.clock.Advance(10 * kSecond);
  t.Pause();
  m.clock.Advance(100 * kSecond);
  EXPECT_EQ(t.Elapsed(), 10);  // read while paused: what was counted so far
  t.Resume();
  m.clock.Advance(5 * kSecond);
  t.Pause();
  t.Pause();  // a second pause changes nothing
  m.clock.Advance(50 * kSecond);
  t.Resume();
  m.clock.Advance(2 * kSecond);
  // The counted spans are 10 + 5 + 2. If pauses nested, the single Resume would leave the timer
  // paused and the last 2 s would be missing.
  EXPECT_EQ(t.Elapsed(), 17);
}

TEST_F(ClockTimerTest, StopFreezesTheCount) {
  door::ClockTimer t;
  t.Init();
  m.clock.Advance(42 * kSecond);
  t.Stop();
  m.clock.Advance(100 * kSecond);
  EXPECT_FALSE(t.running);
  // Without the stop the count would have gone on to 142.
  EXPECT_EQ(t.Elapsed(), 42);
}

using TickTimerTest = testsupport::DoorTest;

TEST_F(TickTimerTest, LimitZeroExpiresAtOnce) {
  door::TickTimer t;
  t.Start(0);
  EXPECT_TRUE(t.Expired());
}

TEST_F(TickTimerTest, CountsTicksAndWrapsAfter65536) {
  door::TickTimer t;
  t.Start(100);
  // The extra half tick keeps the reading clear of a tick edge, so that rounding in Ticks cannot
  // tip the count to 98 or 100.
  m.clock.Advance(Ticks(99) + Ticks(1) / 2);  // the timer started on a tick edge
  EXPECT_EQ(t.Elapsed(), 99);
  EXPECT_FALSE(t.Expired());
  m.clock.Advance(Ticks(1));
  EXPECT_TRUE(t.Expired());
  // 65,536 ticks later the 16-bit count reads the same again.
  m.clock.Advance(Ticks(65536));
  // The true count is 65,636, and 65,636 - 65,536 = 100. A tick timer can therefore tell apart
  // only spans of less than about an hour.
  EXPECT_EQ(t.Elapsed(), 100);
}

}  // namespace
