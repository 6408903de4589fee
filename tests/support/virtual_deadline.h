// A wait that must end, bounded on the machine's virtual clock: a test of a wait that
// could hang runs it through RunsWithin, which fails the test, instead of holding CI for
// ever, when it is still running after the given virtual seconds.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/core/clock.h"
#include "platform/core/machine.h"

namespace testsupport {

// Runs fn; true when it came back within seconds of virtual time. Past that, the
// machine's next safe point throws out of fn (every wait on the machine idles, delays
// or reads a port, and so reaches one), the test fails, and the machine is reset,
// since the wait was left in the middle: the test must end at once on false.
// Returns the virtual microseconds fn took in *tookUs when given.
template <typename Fn>
bool RunsWithin(int seconds, Fn fn, int64_t* tookUs = nullptr) {
  struct StillWaiting {};
  platform::Machine& m = platform::machine();
  int64_t start = m.clock.Now();
  int64_t deadline = start + seconds * platform::kUsPerSecond;
  platform::Registration guard = m.AddPump([&m, deadline] {
    if (m.clock.Now() > deadline) throw StillWaiting{};
  });
  try {
    fn();
  } catch (const StillWaiting&) {
    ADD_FAILURE() << "still waiting after " << seconds << " seconds on the virtual clock";
    m.Reset();
    return false;
  }
  if (tookUs) *tookUs = m.clock.Now() - start;
  return true;
}

}  // namespace testsupport
