// A far end that takes no output while the carrier stays up: a modem that holds CTS low,
// a caller whose terminal stopped reading. The port driver's three back-ends on the
// machine's UART, FOSSIL and Digiboard driver, the line in memory (and once a socket
// the far end never reads). Taking nothing for the port's stall limit ends the call
// with the output dropped; a pause shorter than the limit loses nothing; the host's
// signals, the sysop's Ctrl-Break and the end of the run end the wait.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/devices/digiboard_driver.h"
#include "platform/devices/fossil_driver.h"
#include "platform/devices/serial_driver.h"
#include "platform/devices/uart.h"
#include "platform/line/fd_line.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"
#include "support/virtual_deadline.h"

namespace {

using platform::kUsPerSecond;
using testsupport::MemoryLine;
using testsupport::RunsWithin;

constexpr int32_t kLimit = 300;  // the door's five minutes
constexpr uint16_t kCom1 = 0x3F8;

// A port that stops taking output: its driver, how it is opened, and how the far end
// holds the output (and lets it go again).
struct Stall {
  const char* name;
  uint16_t kind;
  uint16_t buffered;
  uint8_t flow;
  bool ctsLow;  // else the far end stops reading
};
const Stall kStalls[] = {
    {"UART, CTS held low", comm::InternalUart, 32, 1, true},
    {"UART unbuffered, CTS held low", comm::InternalUart, 0, 1, true},
    {"UART, far end stops reading", comm::InternalUart, 32, 0, false},
    {"UART unbuffered, far end stops reading", comm::InternalUart, 0, 0, false},
    {"FOSSIL, CTS held low", comm::Fossil, 32, 1, true},
    {"FOSSIL, far end stops reading", comm::Fossil, 32, 0, false},
    {"Digiboard, CTS held low", comm::Digiboard, 32, 1, true},
    {"Digiboard, far end stops reading", comm::Digiboard, 32, 0, false},
};

// More than any driver's buffer and the UART's ring hold, a to z over and over.
std::string Letters() {
  std::string s;
  for (int i = 0; i < 20000; ++i) s += char('a' + i % 26);
  return s;
}

// When the port gave up on the far end; the call ends as for a lost carrier.
int64_t goneAt = -1;
void FarEndGone() {
  goneAt = platform::machine().clock.Now();
  platform::machine().Terminate(1);
}

class OutputStallTest : public testsupport::MachineTest {
 protected:
  void TearDown() override {
    Unplug();
    MachineTest::TearDown();
  }

  // A fresh machine with the port service, the back-end's device on wire (the memory
  // line unless given), and port 1 open as the case says.
  void Plug(const Stall& s, platform::Line* wire = nullptr) {
    Unplug();
    m.Reset();
    platform::console::Start();
    host::StartMultitasker();
    comm::InstallPortService();
    goneAt = -1;
    line = MemoryLine{};
    if (!wire) wire = &line;
    if (s.kind == comm::InternalUart) {
      uart = std::make_unique<platform::Uart>(m, kCom1, 4, wire);
      comm::ConfigurePort(1, kCom1, 4, comm::InternalUart, 1);
    } else {
      ports = std::make_unique<platform::Interrupt14Ports>(m);
      if (s.kind == comm::Fossil) {
        driver = std::make_unique<platform::FossilDriver>(m, wire);
      } else {
        driver = std::make_unique<platform::DigiboardDriver>(m, wire);
      }
      ports->Bind(s.kind == comm::Fossil ? 0 : 1, driver.get());
      comm::ConfigurePort(1, 0, 0, s.kind, 1);
    }
    comm::OpenPort(1, 9, s.buffered, s.flow);
  }
  void Unplug() {
    uart.reset();
    driver.reset();
    ports.reset();
  }
  void Hold(const Stall& s, bool held) {
    if (s.ctsLow) {
      line.cts = !held;
    } else {
      line.room = held ? 0 : 1 << 20;
    }
  }
  // Lets the devices hand the line what they still hold.
  void Settle() {
    for (int i = 0; i < 10; ++i) m.Idle();
  }
  // Runs fn at the virtual time given from now, at the machine's next safe point.
  platform::Registration At(int64_t us, std::function<void()> fn) {
    int64_t when = m.clock.Now() + us;
    return m.AddPump([this, when, fn, done = false]() mutable {
      if (done || m.clock.Now() < when) return;
      done = true;
      fn();
    });
  }

  MemoryLine line;
  std::unique_ptr<platform::Uart> uart;
  std::unique_ptr<platform::Interrupt14Ports> ports;
  std::unique_ptr<platform::SerialDriver> driver;
};

// How the door waits while the far end takes nothing: in the middle of its output, or
// for a key with a byte of its output still waiting (a key wait runs the port's watch
// on every pass).
struct DoorWait {
  const char* name;
  void (*run)();
};
const DoorWait kDoorWaits[] = {
    {"writing", [] { comm::WriteBlock(Letters()); }},
    {"waiting for a key",
     [] {
       comm::SendChar('x');
       for (;;) {
         comm::WatchFarEnd();
         host::ReleaseTimeSlice();
       }
     }},
};

TEST_F(OutputStallTest, AFarEndThatTakesNothingForTheLimitEndsTheCall) {
  for (const Stall& s : kStalls) {
    for (const DoorWait& wait : kDoorWaits) {
      std::string name = std::string(s.name) + ", " + wait.name;
      Plug(s);
      comm::SetOutputStallLimit(kLimit, FarEndGone);
      Hold(s, true);
      int code = -1;
      int64_t took = 0;
      ASSERT_TRUE(RunsWithin(3 * kLimit, [&] { code = ExitCodeOf(wait.run); }, &took))
          << "case=" << name;
      EXPECT_EQ(code, 1) << "case=" << name;
      EXPECT_GE(took, (kLimit - 1) * kUsPerSecond) << "case=" << name;  // whole seconds
      EXPECT_LE(took, (kLimit + 2) * kUsPerSecond) << "case=" << name;
      EXPECT_GE(goneAt, 0) << "case=" << name;
      // What waited is dropped, and so is what comes after: nothing more waits.
      EXPECT_EQ(comm::OutputEmpty(), 1) << "case=" << name;
      ASSERT_TRUE(RunsWithin(1, [] {
        comm::SendChar('!');
        comm::WriteBlock("the rest");
      })) << "case=" << name;
      EXPECT_EQ(comm::OutputEmpty(), 1) << "case=" << name;
      EXPECT_EQ(line.fromDevice.find('!'), std::string::npos) << "case=" << name;
      // The next call's port starts afresh.
      comm::ClosePort();
      Hold(s, false);
      comm::OpenPort(1, 9, s.buffered, s.flow);
      Settle();
      line.Take();
      comm::WriteBlock("next call");
      comm::DrainOutput();
      Settle();
      EXPECT_EQ(line.Take(), "next call") << "case=" << name;
    }
  }
}

TEST_F(OutputStallTest, APauseShorterThanTheLimitLosesNothing) {
  const std::string text = Letters();
  for (const Stall& s : kStalls) {
    Plug(s);
    comm::SetOutputStallLimit(kLimit, FarEndGone);
    Hold(s, true);
    platform::Registration resume = At((kLimit - 10) * kUsPerSecond, [&] { Hold(s, false); });
    int64_t took = 0;
    ASSERT_TRUE(RunsWithin(3 * kLimit, [&] {
      EXPECT_EQ(ExitCodeOf([&] {
                  comm::WriteBlock(text);
                  comm::DrainOutput();
                }),
                -1)
          << "case=" << s.name;
    }, &took)) << "case=" << s.name;
    EXPECT_GE(took, (kLimit - 10) * kUsPerSecond) << "case=" << s.name;
    EXPECT_EQ(goneAt, -1) << "case=" << s.name;
    EXPECT_EQ(comm::OutputEmpty(), 1) << "case=" << s.name;
    Settle();
    EXPECT_TRUE(line.Take() == text) << "case=" << s.name << ": lost or doubled";
  }
}

// A far end that takes a little now and then, with pauses a little shorter than the
// limit, through output waits and key waits alike: the limit starts again at every
// byte it takes, however long the whole takes.
TEST_F(OutputStallTest, AFarEndThatTakesSomeNowAndThenIsNeverTakenForGone) {
  const std::string text = Letters().substr(0, 6000);
  for (const Stall& s : kStalls) {
    if (s.ctsLow) continue;  // the far end takes what it reads, 512 bytes at a time
    Plug(s);
    comm::SetOutputStallLimit(kLimit, FarEndGone);
    Hold(s, true);
    int64_t last = m.clock.Now();
    platform::Registration reads = m.AddPump([&] {
      if (m.clock.Now() - last < (kLimit - 10) * kUsPerSecond) return;
      last = m.clock.Now();
      line.room += 512;
    });
    int64_t took = 0;
    ASSERT_TRUE(RunsWithin(20 * kLimit, [&] {
      EXPECT_EQ(ExitCodeOf([&] {
                  comm::WriteBlock(text);
                  while (line.fromDevice.size() < text.size()) {
                    comm::WatchFarEnd();
                    host::ReleaseTimeSlice();
                  }
                }),
                -1)
          << "case=" << s.name;
    }, &took)) << "case=" << s.name;
    EXPECT_GE(took, 5 * kLimit * kUsPerSecond) << "case=" << s.name;
    EXPECT_EQ(goneAt, -1) << "case=" << s.name;
    EXPECT_TRUE(line.Take() == text) << "case=" << s.name;
  }
}

TEST_F(OutputStallTest, WithoutALimitTheOutputWaitsForTheFarEnd) {
  // Inactivity 0: the sysop's choice to wait for ever.
  const Stall& s = kStalls[0];
  Plug(s);
  comm::SetOutputStallLimit(0, FarEndGone);
  Hold(s, true);
  platform::Registration resume = At(3 * kLimit * kUsPerSecond, [&] { Hold(s, false); });
  ASSERT_TRUE(RunsWithin(4 * kLimit, [] { comm::WriteBlock("x"); }));
  EXPECT_EQ(goneAt, -1);
}

// The BBS hanging up (SIGHUP), the system stopping the door (SIGTERM) and the sysop's
// Ctrl-Break (or SIGINT) end the program from inside the wait, whatever the limit.
TEST_F(OutputStallTest, SignalsAndCtrlBreakEndTheProgramInsideTheWait) {
  struct Event {
    const char* name;
    void (*raise)(platform::Machine& m);
    int code;
  } events[] = {
      {"hang-up or stop", [](platform::Machine& m) { m.RequestEnd(1); }, 1},
      {"Ctrl-Break", [](platform::Machine& m) { m.RequestBreak(); }, 255},
  };
  for (const Stall& s : kStalls) {
    for (const Event& e : events) {
      std::string name = std::string(s.name) + ", " + e.name;
      Plug(s);
      Hold(s, true);
      platform::Registration raise = At(10 * kUsPerSecond, [&] { e.raise(m); });
      int code = -1;
      int64_t took = 0;
      ASSERT_TRUE(RunsWithin(3 * kLimit, [&] { code = m.Run([] { comm::WriteBlock(Letters()); }); },
                             &took))
          << "case=" << name;
      EXPECT_EQ(code, e.code) << "case=" << name;
      // The exit steps' drain gives up after its five seconds.
      EXPECT_LE(took, 16 * kUsPerSecond) << "case=" << name;
      EXPECT_EQ(comm::portDriver.kind, comm::kNoPort) << "case=" << name << ": the exit closed the port";
    }
  }
}

TEST_F(OutputStallTest, TheRunsLastOutputWaitsNoLongerThanTheDrain) {
  // An exit step that writes to the caller (the ANSI screen's last sequence) while the
  // far end takes nothing: the run still ends.
  for (const Stall& s : kStalls) {
    Plug(s);
    comm::SetOutputStallLimit(kLimit, FarEndGone);
    Hold(s, true);
    m.AddExitStep([] { comm::WriteBlock(Letters()); });
    int code = -1;
    int64_t took = 0;
    ASSERT_TRUE(RunsWithin(3 * kLimit, [&] { code = m.Run([&] { m.Terminate(1); }); }, &took))
        << "case=" << s.name;
    EXPECT_EQ(code, 1) << "case=" << s.name;
    EXPECT_GE(took, 4 * kUsPerSecond) << "case=" << s.name;
    EXPECT_LE(took, 7 * kUsPerSecond) << "case=" << s.name;
    EXPECT_EQ(goneAt, -1) << "case=" << s.name << ": the run was ending already";
  }
}

TEST_F(OutputStallTest, ASocketWhoseFarEndStopsReadingHoldsTheUartUntilTheLimit) {
  // The caller's end of a connection the BBS handed over: nobody reads it, so the
  // socket's buffer and then the line's fill, and the UART's transmitter stalls.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  {
    platform::FdLine socket(pair[0], pair[0], false, platform::LineOptions{}, "socket");
    Plug(kStalls[2], &socket);
    socket.Watch(m);
    comm::SetOutputStallLimit(kLimit, FarEndGone);
    int code = -1;
    int64_t took = 0;
    ASSERT_TRUE(RunsWithin(3 * kLimit, [&] {
      code = ExitCodeOf([] {
        for (;;) comm::WriteBlock(Letters());
      });
    }, &took));
    EXPECT_EQ(code, 1);
    EXPECT_GE(took, (kLimit - 1) * kUsPerSecond);
    EXPECT_LE(took, (kLimit + 2) * kUsPerSecond);
    Unplug();
  }
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
