// The FOSSIL and Digiboard back-ends of the port driver: the interrupt 14h calls each
// operation makes, in order, against a driver that writes them down and answers from
// its fields; and the two back-ends on the machine's own drivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/digiboard.h"
#include "comm/fossil.h"
#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine_buffer.h"
#include "platform/devices/digiboard_driver.h"
#include "platform/devices/fossil_driver.h"
#include "platform/devices/serial_driver.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"
#include "support/virtual_deadline.h"

namespace {

using platform::Regs;
using testsupport::RunsWithin;

// A driver on interrupt 14h that writes each call down as "AH AL=.." with BX, CX and
// the characters at ES:BX (function 0Eh) when they are given, and the port in DX
// separately; it answers from its fields.
struct Int14Recorder {
  // One entry for each call, as is the case with ports, but the two are emptied separately: Log
  // clears the calls, ExpectPort the ports.
  std::vector<std::string> calls;
  std::vector<uint16_t> ports;
  uint16_t signature = 0x1954;
  // The bits the cases below play with: 0080h carrier, 0100h a character waits, 2000h room to
  // send, 4000h everything sent. So 6088h is an idle line with a caller on it.
  uint16_t status = 0x6088;          // 03h, unless statuses has more to say
  std::deque<uint16_t> statuses;     // 03h answers, oldest first
  std::deque<uint16_t> rooms;        // 12h answers; then 1000h
  std::deque<uint16_t> pending;      // FDh answers; then 0
  std::deque<uint16_t> taken;        // 0Bh answers; then 1
  uint16_t bufferSize = 0x2000;      // 1Bh

  // The call is written down before it is answered, because the answers overwrite AX, BX and CX. A
  // function without a case here leaves the registers as they came.
  void Call(Regs& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%02X AL=%02X", r.ah(), r.al());
    std::string call = text;
    // Zero registers are left out of the text, so a call logged without BX or CX had 0 there.
    if (r.bx) call += Hex(" BX=", r.bx);
    if (r.cx) call += Hex(" CX=", r.cx);
    // The text is read from the machine's memory at the moment of the call, so the log shows which
    // part of a block each piece carried.
    if (r.ah() == 0x0E)
      call += " '" + platform::machine().mem.ReadString(platform::FarPtr{r.es, r.bx}.Linear(), r.cx) +
              "'";
    calls.push_back(call);
    ports.push_back(r.dx);
    switch (r.ah()) {
      // Only AL 0 gets the signature; any other AL gets a line status.
      case 0x04: r.ax = r.ax == 0x0400 ? signature : Status(); break;
      case 0x03: r.ax = Status(); break;
      // Reads answer R and peeks P, so a back-end that used one for the other would give the wrong
      // result. Each pair holds the FOSSIL function first and the Digiboard one second.
      case 0x02: case 0xFC: r.ax = 'R'; break;
      case 0x0C: case 0x08: r.ax = 'P'; break;
      case 0x1B: r.bx = bufferSize; break;
      case 0x12: r.ax = Next(rooms, 0x1000); break;
      case 0xFD: r.cx = Next(pending, 0); break;
      // For the FOSSIL back-end this is a send that may be refused: 1 means taken, 0 no room. The
      // Digiboard back-end uses the same number to drop DTR.
      case 0x0B: r.ax = Next(taken, 1); break;
    }
  }
  uint16_t Status() { return Next(statuses, status); }
  // Takes the oldest scripted answer, or the steady one once the queue is empty. A test can thus
  // script a few refusals and have the driver give way after them.
  static uint16_t Next(std::deque<uint16_t>& q, uint16_t otherwise) {
    if (q.empty()) return otherwise;
    uint16_t v = q.front();
    q.pop_front();
    return v;
  }
  static std::string Hex(const char* name, uint16_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%04X", name, v);
    return text;
  }
  // Joins the calls made since the last Log and forgets them, so each expectation covers one
  // operation only. Calling it for its effect alone discards the calls made by opening a port.
  std::string Log() {
    std::string s;
    for (const std::string& c : calls) s += (s.empty() ? "" : "; ") + c;
    calls.clear();
    return s;
  }
};

class Int14BackEndTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    comm::InstallPortService();
    // Members are destroyed in reverse order, so the hook, declared last, goes before the recorder
    // its handler refers to.
    hook = m.HookVector(0x14, [this](Regs& r) { driver.Call(r); });
  }
  void TearDown() override {
    // Closing makes driver calls of its own, so it comes while the machine is still set up. It is
    // harmless when the test has closed the port already.
    comm::ClosePort();
    MachineTest::TearDown();
  }
  void Open(uint16_t kind, uint16_t devicePort, uint8_t speed, uint8_t flow) {
    comm::ConfigurePort(1, 0, 0, kind, devicePort);
    comm::OpenPort(1, speed, 32, flow);
  }
  // Every call so far passed this port in DX.
  void ExpectPort(uint16_t port, const std::string& name) {
    // With no calls made this passes, which the operations that do nothing rely on; their empty
    // log is what proves it.
    for (uint16_t p : driver.ports) EXPECT_EQ(p, port) << "case=" << name;
    driver.ports.clear();
  }

  Int14Recorder driver;
  platform::Registration hook;
};

// An operation, the driver's status answer, the operation's result (or -1 for none)
// and the calls it makes.
struct OperationCase {
  const char* name;
  // The steady answer to 03h; answers that run puts in the statuses queue come before it.
  uint16_t status;
  std::function<int()> run;
  int result;
  const char* calls;
};

const int kNone = -1;
// Gives an operation without a result the int() shape of the table. The real results there are 0,
// 1 or a character, so -1 can't be mistaken for one.
int None(std::function<void()> f) {
  f();
  return kNone;
}

// --- FOSSIL ---

TEST_F(Int14BackEndTest, FossilOpenAsksForThePortBelowTheTables) {
  struct Case {
    const char* name;
    uint16_t devicePort;
    uint8_t speed, flow;
    uint16_t fossilPort;
    const char* calls;
  } cases[] = {
      {"-f1 at 2400", 1, 5, 0, 0, "04 AL=00; 00 AL=A3"},
      {"-f3 at 57600 with flow control", 3, 14, 1, 2, "04 AL=00; 00 AL=23; 0F AL=F2"},
  };
  for (const Case& c : cases) {
    Open(comm::Fossil, c.devicePort, c.speed, c.flow);
    EXPECT_EQ(driver.Log(), c.calls) << "case=" << c.name;
    ExpectPort(c.fossilPort, c.name);
    // The driver's numbering starts at 0, so -f3 is port 2, and the port driver keeps the number
    // already lowered.
    EXPECT_EQ(comm::portDriver.devicePort, c.fossilPort) << "case=" << c.name;
    // The steady status 6088h has 4000h set, so the drain before closing is content with a single
    // status call.
    comm::ClosePort();
    EXPECT_EQ(driver.Log(), "03 AL=00; 05 AL=00") << "case=" << c.name << ": sent, then closed";
    ExpectPort(c.fossilPort, c.name);
  }
}

TEST_F(Int14BackEndTest, FossilLineBytes) {
  // The low five bits are 03h throughout and the top three select the speed: code 5 (2400) gives
  // A3h. Codes without a value of their own fall back to 23h, so 57600 (code 14) opens with the
  // same byte as 38400 (code 9).
  const uint8_t expected[15] = {0x23, 0x23, 0x43, 0x23, 0x83, 0xA3, 0xC3, 0xE3,
                                0x03, 0x23, 0x23, 0x23, 0x23, 0x23, 0x23};
  for (uint8_t code = 0; code < 15; ++code)
    EXPECT_EQ(comm::FossilLineByte(code), expected[code]) << "case=" << int(code);
}

TEST_F(Int14BackEndTest, FossilOperations) {
  Open(comm::Fossil, 2, 5, 1);
  driver.Log();
  driver.ports.clear();
  Int14Recorder& d = driver;
  const OperationCase cases[] = {
      {"carrier", 0x6088, [] { return comm::CarrierDetect(); }, 1, "03 AL=00"},
      {"no carrier", 0x6008, [] { return comm::CarrierDetect(); }, 0, "03 AL=00"},
      {"a character waits", 0x6188, [] { return comm::CharReady(); }, 1, "03 AL=00"},
      {"none waits", 0x6088, [] { return comm::CharReady(); }, 0, "03 AL=00"},
      {"read", 0x6088, [] { return comm::ReadChar(); }, 'R', "02 AL=00"},
      {"send", 0x6088, [] { return None([] { comm::SendChar('x'); }); }, kNone, "0B AL=78"},
      {"send waits for room", 0x6088,
       [&d] {
         d.taken = {0, 0};
         return None([] { comm::SendChar('y'); });
       },
       // each turn of the wait asks what the far end has taken (1Bh)
       kNone, "0B AL=79; 03 AL=00; 1B AL=00 CX=0013; 0B AL=79; 03 AL=00; 1B AL=00 CX=0013; 0B AL=79"},
      {"send to a caller who is gone", 0x6008,
       [&d] {
         d.taken = {0};
         return None([] { comm::SendChar('z'); });
       },
       kNone, "0B AL=7A; 03 AL=00"},
      {"a block, character by character", 0x6088,
       [] { return None([] { comm::WriteBlock("ab"); }); }, kNone, "0B AL=61; 0B AL=62"},
      {"purge input", 0x6088, [] { return None(comm::PurgeInput); }, kNone, "0A AL=00"},
      {"purge output", 0x6088, [] { return None(comm::PurgeOutput); }, kNone, "09 AL=00"},
      {"output empty", 0x4088, [] { return comm::OutputEmpty(); }, 1, "03 AL=00"},
      {"output left", 0x2088, [] { return comm::OutputEmpty(); }, 0, "03 AL=00"},
      {"drain: the status until nothing is left to send", 0x4088,
       [&d] {
         d.statuses = {0x2088, 0x2088};
         return None(comm::DrainOutput);
       },
       kNone, "03 AL=00; 03 AL=00; 03 AL=00"},
      {"RTS off", 0x6088, [] { return None(comm::RtsOff); }, kNone, "0F AL=F2"},
      {"peek, the distance unused", 0x6088, [] { return comm::PeekChar(7); }, 'P', "0C AL=00"},
      {"pause", 0x6088, [] { return None(comm::PauseOutput); }, kNone, ""},
      {"resume", 0x6088, [] { return None(comm::ResumeOutput); }, kNone, ""},
      {"RTS on", 0x6088, [] { return None(comm::RtsOn); }, kNone, ""},
  };
  for (const OperationCase& c : cases) {
    driver.status = c.status;
    EXPECT_EQ(c.run(), c.result) << "case=" << c.name;
    EXPECT_EQ(driver.Log(), c.calls) << "case=" << c.name;
    ExpectPort(1, c.name);
  }
}

TEST_F(Int14BackEndTest, FossilDropDtrHoldsItLowForSixTicks) {
  Open(comm::Fossil, 1, 5, 0);
  driver.Log();
  uint32_t before = m.Ticks();
  comm::DropDtr();
  EXPECT_EQ(driver.Log(), "06 AL=00");
  // The wait is counted in whole BIOS ticks, hence one tick of leeway. The log above holds a
  // single call: DTR is lowered and not raised again here.
  EXPECT_GE(m.Ticks() - before, 6u);
  EXPECT_LE(m.Ticks() - before, 7u);
}

TEST_F(Int14BackEndTest, WithoutAFossilTheProgramEndsWithFossilNotLoaded) {
  driver.signature = 0x0400;  // what comes back when nobody answers
  comm::ConfigurePort(1, 0, 0, comm::Fossil, 1);
  testing::internal::CaptureStderr();
  // OpenPort does not return when the signature is wrong, so it runs inside m.Run, which hands
  // back the program's exit code.
  int code = m.Run([] { comm::OpenPort(1, 5, 32, 0); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "FOSSIL Not Loaded\n");
  EXPECT_EQ(code, 1);
  EXPECT_EQ(driver.Log(), "04 AL=00") << "the exit step finds no port to close";
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
}

// --- Digiboard ---

TEST_F(Int14BackEndTest, DigiboardOpenAndClose) {
  struct Case {
    const char* name;
    uint16_t devicePort;
    uint8_t speed, flow;
    const char* calls;
  } cases[] = {
      {"-d1 at 2400", 1, 5, 0, "04 AL=00 CX=0305; 20 AL=00; 13 AL=00; 1E AL=00; 09 AL=00"},
      {"-d2 at 57600 with flow control", 2, 14, 1,
       "04 AL=00 CX=030A; 20 AL=00; 13 AL=00; 1E AL=00 BX=0013; 1B AL=00; "
       "1C AL=02 BX=1E00; 1C AL=01 BX=0200; 09 AL=00"},
  };
  for (const Case& c : cases) {
    // Unlike the FOSSIL, the Digiboard gets its port number unchanged: -d2 is port 2 in DX. The
    // low byte of CX is the speed code. With flow control the buffer size is asked for, and the
    // first of the two marks set, 1E00h, lies 200h below the 2000h the recorder answers.
    Open(comm::Digiboard, c.devicePort, c.speed, c.flow);
    EXPECT_EQ(driver.Log(), c.calls) << "case=" << c.name;
    ExpectPort(c.devicePort, c.name);
    // The first answer leaves two characters to send and the second none, so closing polls twice
    // and makes no other call.
    driver.pending = {2, 0};
    comm::ClosePort();
    EXPECT_EQ(driver.Log(), "FD AL=01; FD AL=01") << "case=" << c.name << ": drained only";
    ExpectPort(c.devicePort, c.name);
  }
}

TEST_F(Int14BackEndTest, DigiboardSpeedCodes) {
  // Codes 2 and 4 to 9 pass through unchanged and 14 (57600) becomes 0Ah; the rest become 9, the
  // code for 38400.
  const uint8_t expected[15] = {9, 9, 2, 9, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 0x0A};
  for (uint8_t code = 0; code < 15; ++code)
    EXPECT_EQ(comm::DigiboardSpeedCode(code), expected[code]) << "case=" << int(code);
}

TEST_F(Int14BackEndTest, DigiboardOperations) {
  Open(comm::Digiboard, 1, 8, 1);
  driver.Log();
  driver.ports.clear();
  Int14Recorder& d = driver;
  const OperationCase cases[] = {
      {"carrier", 0x6080, [] { return comm::CarrierDetect(); }, 1, "03 AL=00"},
      {"no carrier", 0x6000, [] { return comm::CarrierDetect(); }, 0, "03 AL=00"},
      {"a character waits", 0x6180, [] { return comm::CharReady(); }, 1, "03 AL=00"},
      {"read", 0x6080, [] { return comm::ReadChar(); }, 'R', "FC AL=00"},
      {"send when there is room", 0x2080, [] { return None([] { comm::SendChar('x'); }); },
       kNone, "03 AL=00; 01 AL=78"},
      {"send waits for room", 0x2080,
       [&d] {
         d.statuses = {0x0080, 0x0080};
         return None([] { comm::SendChar('y'); });
       },
       // each turn of the wait asks what the far end has taken (FDh)
       kNone, "03 AL=00; FD AL=01; 03 AL=00; FD AL=01; 03 AL=00; 01 AL=79"},
      {"send to a caller who is gone", 0x0000,
       [] { return None([] { comm::SendChar('z'); }); }, kNone, "03 AL=00; 01 AL=7A"},
      {"a block goes in pieces no larger than the room", 0x6080,
       [&d] {
         d.rooms = {2, 0, 0xFFFF};
         return None([] { comm::WriteBlock("abc"); });
       },
       kNone,
       "12 AL=00; 0E AL=00 CX=0002 'ab'; 12 AL=00; 03 AL=00; FD AL=01; 12 AL=00; 03 AL=00; "
       "FD AL=01; 12 AL=00; 0E AL=00 BX=0002 CX=0001 'c'"},
      {"pause", 0x6080, [] { return None(comm::PauseOutput); }, kNone, "17 AL=00"},
      {"resume", 0x6080, [] { return None(comm::ResumeOutput); }, kNone, "17 AL=01"},
      {"purge input", 0x6080, [] { return None(comm::PurgeInput); }, kNone, "10 AL=00"},
      {"purge output", 0x6080, [] { return None(comm::PurgeOutput); }, kNone, "11 AL=00"},
      {"output empty", 0x6080, [] { return comm::OutputEmpty(); }, 1, "FD AL=01"},
      {"output left", 0x6080,
       [&d] {
         d.pending = {5};
         return int(comm::OutputEmpty());
       },
       0, "FD AL=01"},
      {"drain", 0x6080,
       [&d] {
         d.pending = {5, 1};
         return None(comm::DrainOutput);
       },
       kNone, "FD AL=01; FD AL=01; FD AL=01"},
      {"RTS off", 0x6080, [] { return None(comm::RtsOff); }, kNone, "18 AL=00"},
      {"RTS on", 0x6080, [] { return None(comm::RtsOn); }, kNone, "18 AL=01"},
      {"peek, the distance unused", 0x6080, [] { return comm::PeekChar(3); }, 'P', "08 AL=00"},
      {"drop DTR with flow control", 0x6080, [] { return None(comm::DropDtr); }, kNone,
       "1E AL=00; 0B AL=00; 1E AL=00 BX=0013"},
  };
  for (const OperationCase& c : cases) {
    driver.status = c.status;
    EXPECT_EQ(c.run(), c.result) << "case=" << c.name;
    EXPECT_EQ(driver.Log(), c.calls) << "case=" << c.name;
    ExpectPort(1, c.name);
  }
  comm::ClosePort();
  Open(comm::Digiboard, 1, 8, 0);
  driver.Log();
  comm::DropDtr();
  EXPECT_EQ(driver.Log(), "0B AL=00") << "without flow control";
}

TEST_F(Int14BackEndTest, DigiboardDrainGivesUpAfterFiveSeconds) {
  Open(comm::Digiboard, 1, 5, 0);
  driver.Log();
  // There must be more answers than the drain asks for in five seconds: once the queue ran out,
  // the steady 0 would end the wait early and hide the time limit.
  driver.pending = std::deque<uint16_t>(100000, 1);
  int32_t start = host::SecondsOfDay();
  comm::DrainOutput();
  int32_t waited = host::SecondsSince(start);
  // The clock gives whole seconds, so a wait of five may be measured one off either way.
  EXPECT_GE(waited, 4);
  EXPECT_LE(waited, 6);
}

TEST_F(Int14BackEndTest, DigiboardWriteBlockStopsWhenTheCarrierIsGone) {
  // The caller hung up with output held on the board: the driver never makes room.
  Open(comm::Digiboard, 1, 5, 1);
  driver.Log();
  // The supply of zeros keeps the room at nothing for as long as the back-end might ask, leaving
  // the lost carrier as its way out.
  driver.rooms = std::deque<uint16_t>(100000, 0);
  driver.status = 0x0000;
  int64_t took = 0;
  // The limit turns a wait without end into a failed assertion. The time taken is in microseconds
  // and has to stay under one BIOS tick.
  ASSERT_TRUE(RunsWithin(30, [] { comm::WriteBlock("a line"); }, &took));
  EXPECT_LT(took, platform::kUsPerTick);
  EXPECT_EQ(driver.Log(), "12 AL=00; 03 AL=00") << "no room, no carrier: nothing more to wait for";
}

// --- on the machine's own drivers ---

// The door's back-ends on the machine's FOSSIL or Digiboard driver, bound to a line in
// memory.
class MachineDriverTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    platform::console::Start();
    host::StartMultitasker();
    comm::InstallPortService();
  }
  void TearDown() override {
    // The port and the drivers go first, because they were made on the machine that the base class
    // takes down.
    Unbind();
    MachineTest::TearDown();
  }
  // The machine's driver of the kind on a fresh line, its port opened as -f1 or -d1.
  void OpenOn(uint16_t kind, uint8_t flow) {
    // The old port has to be closed while its driver is still bound, and before the line under it
    // is replaced.
    Unbind();
    // Assigned in place, so the address handed to the drivers below stays that of this member.
    line = testsupport::MemoryLine{};
    ports = std::make_unique<platform::Interrupt14Ports>(m);
    if (kind == comm::Fossil) {
      driver = std::make_unique<platform::FossilDriver>(m, &line);
    } else {
      driver = std::make_unique<platform::DigiboardDriver>(m, &line);
    }
    // Device port 1 arrives in DX as 0 from the FOSSIL back-end and as 1 from the Digiboard one,
    // so each driver is bound where its back-end will call.
    ports->Bind(kind == comm::Fossil ? 0 : 1, driver.get());
    comm::ConfigurePort(1, 0, 0, kind, 1);
    comm::OpenPort(1, 9, 32, flow);
  }
  void Unbind() {
    // Closing may still wait for output through interrupt 14h, so it comes before the driver is
    // destroyed. With no port open it does nothing, which lets OpenOn start with it.
    comm::ClosePort();
    driver.reset();
    ports.reset();
  }

  testsupport::MemoryLine line;
  std::unique_ptr<platform::Interrupt14Ports> ports;
  std::unique_ptr<platform::SerialDriver> driver;
};

// The door's back-ends and the machine's drivers agree: bytes go both ways, and a
// caller who hangs up is seen as a lost carrier.
TEST_F(MachineDriverTest, BytesGoBothWaysAndTheCarrierIsSeen) {
  for (uint16_t kind : {comm::Fossil, comm::Digiboard}) {
    const char* name = kind == comm::Fossil ? "FOSSIL" : "Digiboard";
    OpenOn(kind, 1);
    EXPECT_EQ(line.speed, 38400u) << "case=" << name;
    EXPECT_TRUE(line.dtr) << "case=" << name;
    comm::WriteBlock("board\r\n");
    comm::SendChar('!');
    // Take looks at what reached the line, so the bytes the driver may still hold must be sent
    // first.
    comm::DrainOutput();
    EXPECT_EQ(line.Take(), "board\r\n!") << "case=" << name;
    line.Send("NQ");
    EXPECT_EQ(comm::CharReady(), 1) << "case=" << name;
    // The peek leaves the character in place: the read after it gets the same N.
    EXPECT_EQ(comm::PeekChar(0), 'N') << "case=" << name;
    EXPECT_EQ(comm::ReadChar(), 'N') << "case=" << name;
    EXPECT_EQ(comm::ReadChar(), 'Q') << "case=" << name;
    EXPECT_EQ(comm::CharReady(), 0) << "case=" << name;
    EXPECT_EQ(comm::OutputEmpty(), 1) << "case=" << name;
    EXPECT_EQ(comm::CarrierDetect(), 1) << "case=" << name;
    line.carrier = false;
    EXPECT_EQ(comm::CarrierDetect(), 0) << "case=" << name;
    comm::SendChar('x');  // no wait for a caller who is gone
    comm::ClosePort();
    EXPECT_TRUE(line.dtr) << "case=" << name << ": closing never hangs up";
  }
}

TEST_F(MachineDriverTest, ADigiboardWithoutItsDriverLosesTheCarrierInsteadOfHanging) {
  // No driver is bound in this test. OpenPort still returns, where the FOSSIL back-end would end
  // the program.
  comm::ConfigurePort(1, 0, 0, comm::Digiboard, 1);
  comm::OpenPort(1, 5, 32, 1);
  // Both ways of sending are tried, because each has its own wait for room that must end when no
  // carrier is reported.
  ASSERT_TRUE(RunsWithin(30, [] {
    comm::SendChar('x');
    comm::WriteBlock("a line");
  }));
  EXPECT_EQ(comm::CarrierDetect(), 0);
}

TEST_F(MachineDriverTest, FossilDrainAndCloseGiveUpAfterFiveSecondsWithTheCarrierUp) {
  struct Case {
    const char* name;
    uint8_t flow;
    void (*stall)(testsupport::MemoryLine& line);
  } cases[] = {
      {"a far end that stops reading", 0, [](testsupport::MemoryLine& l) { l.room = 0; }},
      {"a modem holding CTS low", 1, [](testsupport::MemoryLine& l) { l.cts = false; }},
  };
  for (const Case& c : cases) {
    OpenOn(comm::Fossil, c.flow);
    // The line is stalled after opening, since OpenOn starts with a fresh one and would undo it.
    c.stall(line);
    comm::WriteBlock(std::string(100, '#'));
    // Draining does not throw the unsent bytes away, so closing finds them again and waits out its
    // own five seconds. ClosePort has to be last, as the drain needs an open port.
    for (void (*wait)() : {comm::DrainOutput, comm::ClosePort}) {
      int64_t took = 0;
      ASSERT_TRUE(RunsWithin(30, wait, &took)) << "case=" << c.name;
      EXPECT_GE(took, 4 * platform::kUsPerSecond) << "case=" << c.name;
      EXPECT_LE(took, 6 * platform::kUsPerSecond) << "case=" << c.name;
    }
    EXPECT_EQ(comm::portDriver.kind, comm::kNoPort) << "case=" << c.name;
    EXPECT_TRUE(line.dtr) << "case=" << c.name << ": closing never hangs up";
  }
}

TEST_F(MachineDriverTest, ADigiboardTakesABlockLargerThanItsBufferInPieces) {
  // Larger than the driver's 4096 bytes, and 32768 or more: as a signed count, below
  // any room the driver could give.
  for (uint16_t count : {uint16_t(5000), uint16_t(40000)}) {
    OpenOn(comm::Digiboard, 1);
    // This form of WriteBlock takes a far address, so the text is first copied into the machine's
    // memory.
    platform::FarPtr block = m.AllocData(count);
    std::string text;
    // The alphabet does not divide 4096 evenly: the byte after the first 4096 is an o, not an a,
    // so pieces sent twice or in the wrong order show up in the comparison.
    for (uint16_t i = 0; i < count; ++i) text += char('a' + i % 26);
    platform::CopyToMachine(block, text);
    ASSERT_TRUE(RunsWithin(30, [&] {
      comm::WriteBlock(block, count);
      // The last piece may still be in the driver's buffer when WriteBlock returns; the drain
      // brings it to the line before the text is compared.
      comm::DrainOutput();
    })) << "count=" << count;
    EXPECT_EQ(line.Take(), text) << "count=" << count;
  }
}

}  // namespace
