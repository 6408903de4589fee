// A fresh machine on a virtual clock for each test.
#pragma once
#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/core/machine.h"

namespace testsupport {

// Microseconds of a local date and time, for the virtual clock.
inline int64_t At(int y, int mo, int d, int h = 12, int mi = 0, int s = 0) {
  return (platform::DaysFromCivil({y, mo, d}) * 86400 + h * 3600 + mi * 60 + s) *
         platform::kUsPerSecond;
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m.clock.SetVirtual(At(1995, 2, 28, 12, 0, 0));
    m.Reset();
  }
  void TearDown() override {
    m.RunExitSteps();
    m.Reset();
  }
  // Software interrupt n with the general registers given; returns them as it left them.
  platform::Regs IntWith(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0,
                         uint16_t dx = 0) {
    platform::Regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    m.Int(n, r);
    return r;
  }
  // Whatever happens in fn, the program's exit code, or -1 when it did not end.
  template <typename Fn>
  int ExitCodeOf(Fn fn) {
    try {
      fn();
    } catch (const platform::ProgramExit& e) {
      return e.code;
    }
    return -1;
  }
  platform::Machine& m = platform::machine();
};

}  // namespace testsupport
