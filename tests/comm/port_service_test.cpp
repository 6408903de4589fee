/*
 * Checks the port service from both sides: requests go in through interrupt 7Eh or the comm
 * functions, and what reaches the driver is read from a log. Recording stands in for a real
 * back-end, writes its calls into the shared rec and answers from rec's fields, so a test sets the
 * fields, makes a call and compares log and registers. Order counts: known vectors are set before
 * the service is installed, and a back-end and its table row must be in place before the port is
 * opened.
 */
#include "comm/port_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "support/machine_fixture.h"

namespace {

using platform::FarPtr;
using platform::Regs;

// A back-end that writes down every call it gets and answers from its fields.
struct Recorder {
  std::string log;
  // The defaults describe a healthy line: carrier up, a character waiting, all output gone. A test
  // changes a field to steer the service.
  uint8_t carrier = 1, ready = 1, received = 'x', empty = 1, peeked = 'p';
  void Note(const std::string& s) { log += s + ";"; }
};
// Shared by all the back-ends here, and replaced with a new Recorder before each test so that no
// log or answer carries over.
Recorder rec;

// Leaves WriteBlock to the base class, which passes a block on as one SendChar for each character;
// the log therefore shows blocks letter by letter.
class Recording : public comm::PortBackEnd {
 public:
  void Open() override {
    const comm::PortDriver& d = comm::portDriver;
    // Reads the settings from portDriver instead of from arguments, so the log also proves that
    // the service had filled them in before it called Open.
    rec.Note("Open(port " + std::to_string(d.port) + " speed " + std::to_string(d.speed) +
             " buffered " + std::to_string(d.outputBuffered) + " flow " +
             std::to_string(d.flowControl) + " data " + std::to_string(d.dataPort) + " irq " +
             std::to_string(d.irq) + " device " + std::to_string(d.devicePort) + ")");
  }
  void Close() override { rec.Note("Close"); }
  uint8_t CarrierDetect() override { rec.Note("CarrierDetect"); return rec.carrier; }
  void DropDtr() override { rec.Note("DropDtr"); }
  uint8_t CharReady() override { rec.Note("CharReady"); return rec.ready; }
  uint8_t ReadChar() override { rec.Note("ReadChar"); return rec.received; }
  void SendChar(uint8_t c) override { rec.Note("SendChar(" + std::string(1, char(c)) + ")"); }
  void PauseOutput() override { rec.Note("PauseOutput"); }
  void ResumeOutput() override { rec.Note("ResumeOutput"); }
  void PurgeInput() override { rec.Note("PurgeInput"); }
  void PurgeOutput() override { rec.Note("PurgeOutput"); }
  uint8_t OutputEmpty() override { rec.Note("OutputEmpty"); return rec.empty; }
  void RtsOff() override { rec.Note("RtsOff"); }
  void RtsOn() override { rec.Note("RtsOn"); }
  uint8_t PeekChar(uint16_t d) override {
    rec.Note("PeekChar(" + std::to_string(d) + ")");
    return rec.peeked;
  }
};
Recording kRecording;

// Compares the flags as well as the registers, for calls that must leave no trace.
bool SameRegs(const Regs& a, const Regs& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si &&
         a.di == b.di && a.bp == b.bp && a.ds == b.ds && a.es == b.es && a.carry == b.carry &&
         a.zero == b.zero;
}

class PortServiceTest : public testsupport::MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    rec = Recorder{};
    platform::console::Start();
    host::StartMultitasker();
    // Both vectors must be set before the installation, which saves them; the tests recognise
    // these values when they are put back.
    m.SetVector(0x7E, kOld7E);
    m.SetVector(0x79, kOld79);
    comm::InstallPortService();
  }
  void TearDown() override {
    // Takes out whatever back-end a test has put in, so that it does not serve the next test's
    // port.
    for (uint16_t kind : {comm::InternalUart, comm::Fossil, comm::Digiboard})
      comm::SetBackEnd(kind, nullptr);
    MachineTest::TearDown();
  }

  Regs Call(uint8_t function, Regs r = {}) {
    // Sets AL alone and leaves AH as the caller gave it. Int changes the local copy of the
    // registers, which is then returned as the answer.
    r.al(function);
    m.Int(0x7E, r);
    return r;
  }
  // WriteBlock's registers for count characters of text, placed in machine memory.
  Regs BlockOf(std::string_view text, uint16_t count) {
    // The service takes a far pointer, so the text must lie in the machine's memory and not the
    // host's. The count is separate from the text's length, which lets a test ask for fewer
    // characters than it placed.
    FarPtr at = m.AllocData(16);
    platform::CopyToMachine(at, text);
    Regs r;
    r.bx = count;
    r.cx = at.seg;
    r.dx = at.off;
    return r;
  }
  // Opens port 1 on the recording back-end through the interrupt.
  void OpenRecorded(uint8_t port = 1) {
    // The back-end has to be in place first, because the open calls it straight away.
    comm::SetBackEnd(comm::InternalUart, &kRecording);
    Regs r;
    r.bx = port;
    r.cx = 8;
    r.dx = 32;
    r.si = 0xFF01;  // only the low byte counts
    Call(comm::kOpenPort, r);
    // Forgets the Open entry, so that a test's log starts with its own first call.
    rec.log.clear();
  }

  static constexpr FarPtr kOld7E{0x1234, 0x5678};
  static constexpr FarPtr kOld79{0x0000, 0x0000};
};

TEST_F(PortServiceTest, InstallationSignsVector79AndTheExitStepPutsBothVectorsBack) {
  // Vector 79h holds a signature, not the address of a handler: segment 0 and offset 6376h, the
  // same number that kGetServiceBlock answers in CX.
  EXPECT_EQ(m.GetVector(0x79), (FarPtr{0, 0x6376}));
  EXPECT_NE(m.GetVector(0x7E), kOld7E);
  EXPECT_EQ(Call(comm::kDriverPresent).bx, 1);
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
  EXPECT_EQ(comm::portDriver.serviceInstalled, 1);

  OpenRecorded();
  // Runs the steps of a normal program end while the port is still open, so closing it is left to
  // them.
  m.RunExitSteps();
  EXPECT_EQ(rec.log, "Close;") << "the exit step closes the port, never lowering DTR";
  EXPECT_EQ(m.GetVector(0x7E), kOld7E);
  EXPECT_EQ(m.GetVector(0x79), kOld79);
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
}

// Ports 5 to 8 repeat the addresses and interrupts of 3 and 4. The registers follow from the base
// address at offsets 0 to 6: port 2 starts at 2F8h, so its modem status port is 2FEh.
TEST_F(PortServiceTest, PortTableStartsWithTheStandardPorts) {
  const uint16_t base[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x3E8, 0x2E8, 0x3E8, 0x2E8};
  const uint16_t irq[] = {4, 3, 4, 3, 4, 3, 4, 3};
  for (int port = 1; port <= 8; ++port) {
    const comm::PortEntry& e = comm::PortRow(port);
    SCOPED_TRACE("port " + std::to_string(port));
    EXPECT_EQ(e.kind, comm::InternalUart);
    EXPECT_EQ(e.devicePort, port);
    EXPECT_EQ(e.irq, irq[port - 1]);
    EXPECT_EQ(e.dataPort, base[port - 1]);
    EXPECT_EQ(e.divisorLowPort, base[port - 1]);
    EXPECT_EQ(e.interruptEnablePort, base[port - 1] + 1);
    EXPECT_EQ(e.fifoControlPort, base[port - 1] + 2);
    EXPECT_EQ(e.lineControlPort, base[port - 1] + 3);
    EXPECT_EQ(e.modemControlPort, base[port - 1] + 4);
    EXPECT_EQ(e.lineStatusPort, base[port - 1] + 5);
    EXPECT_EQ(e.modemStatusPort, base[port - 1] + 6);
  }
}

// The registers carry the row in BX, base address in CX, interrupt in DX, kind in SI and device
// port in DI. 15 and 16 lie on either side of the limit, and 16 is stored as 4. The base address
// still sets the whole block of register ports, even for a FOSSIL row: 2A0h gives 2A6h for modem
// status.
TEST_F(PortServiceTest, ConfigurePortFillsOneRowAndTakesAnIrqAbove15AsIrq4) {
  struct Case {
    const char* name;
    uint16_t irq, storedIrq;
  } cases[] = {{"irq 5", 5, 5}, {"irq 15", 15, 15}, {"irq 16", 16, 4}, {"irq FFFF", 0xFFFF, 4}};
  for (const Case& c : cases) {
    Regs r;
    r.bx = 3;
    r.cx = 0x2A0;
    r.dx = c.irq;
    r.si = comm::Fossil;
    r.di = 7;
    Call(comm::kConfigurePort, r);
    const comm::PortEntry& e = comm::PortRow(3);
    EXPECT_EQ(e.irq, c.storedIrq) << c.name;
    EXPECT_EQ(e.kind, comm::Fossil) << c.name;
    EXPECT_EQ(e.devicePort, 7) << c.name;
    EXPECT_EQ(e.dataPort, 0x2A0) << c.name;
    EXPECT_EQ(e.modemStatusPort, 0x2A6) << c.name;
  }
  EXPECT_EQ(comm::PortRow(2).dataPort, 0x2F8) << "other rows stay";
  EXPECT_EQ(comm::PortRow(4).dataPort, 0x2E8) << "other rows stay";
}

TEST_F(PortServiceTest, ConfigurePortOffTheTableChangesNothing) {
  comm::PortEntry before[8];
  std::copy(std::begin(comm::PortTable), std::end(comm::PortTable), before);
  // Rows count from 1, so 0 and 9 are the nearest numbers outside the table; FFFFh would turn into
  // -1 if it were taken as signed.
  for (uint16_t index : {0, 9, 0xFFFF}) {
    Regs r;
    r.bx = index;
    r.cx = 0x100;
    Call(comm::kConfigurePort, r);
  }
  // The requested base of 100h belongs to no row, so a stray write to a row shows up here.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(comm::PortTable[i].dataPort, before[i].dataPort);
}

// Without a port the answers are the ones that keep a program running: carrier present, no
// character waiting, all output sent. Output and control calls are swallowed, although a back-end
// is registered and would log them.
TEST_F(PortServiceTest, WithNoPortOpenTheServiceAnswersAsALocalSession) {
  comm::SetBackEnd(comm::InternalUart, &kRecording);  // there, but no port is open
  Regs open;
  open.bx = 0;  // port 0: nothing is opened
  Call(comm::kOpenPort, open);
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
  EXPECT_EQ(comm::portDriver.portOpen, 0);
  EXPECT_EQ(comm::CommOutput.mode, comm::CommMode::kClosed);
  EXPECT_EQ(comm::CommInput.mode, comm::CommMode::kClosed);

  Regs r = Call(comm::kCarrierDetect);
  EXPECT_EQ(r.al(), 1);
  // The result is checked in BX as well as AL, since the service answers in both.
  EXPECT_EQ(r.bx, 1);
  r = Call(comm::kCharReady);
  EXPECT_EQ(r.al(), 0);
  EXPECT_EQ(r.bx, 0);
  r = Call(comm::kOutputEmpty);
  EXPECT_EQ(r.al(), 1);

  Regs send;
  send.bx = 'A';
  Call(comm::kSendChar, send);
  Call(comm::kWriteBlock, BlockOf("hello", 5));
  comm::WriteBlock("hello");
  comm::CommWrite("RIP?");
  for (uint8_t fn : {comm::kDropDtr, comm::kPauseOutput, comm::kResumeOutput, comm::kPurgeInput,
                     comm::kPurgeOutput, comm::kDrainOutput, comm::kRtsOff, comm::kRtsOn})
    Call(fn);
  EXPECT_EQ(rec.log, "") << "nothing reaches a back-end";
}

TEST_F(PortServiceTest, FunctionNumbersNotOfferedLeaveEveryRegisterAsItWas) {
  for (int fn : {14, 16, 17, 18, 19, 25, 100, 198, 200, 255}) {
    Regs r;
    // AL carries the function number and AH a marker, so function 14 goes in as A50Eh. Both flags
    // are set, because a handler that cleared them would otherwise go unnoticed.
    r.ax = uint16_t(0xA500 | fn);
    r.bx = 0x1111;
    r.cx = 0x2222;
    r.dx = 0x3333;
    r.si = 0x4444;
    r.di = 0x5555;
    r.bp = 0x6666;
    r.ds = 0x7777;
    r.es = 0x8888;
    r.carry = true;
    r.zero = true;
    Regs before = r;
    m.Int(0x7E, r);
    EXPECT_TRUE(SameRegs(r, before)) << "function " << fn;
  }
}

TEST_F(PortServiceTest, InterfaceLevelPutsTwoInBxAndLeavesAx) {
  Regs r;
  // This function answers in BX alone. AX must come back whole, with the function number still in
  // AL, unlike the calls that return their result in AL too.
  r.ax = 0xAB17;  // AL = 23
  m.Int(0x7E, r);
  EXPECT_EQ(r.ax, 0xAB17);
  EXPECT_EQ(r.bx, 2);
}

TEST_F(PortServiceTest, GetServiceBlockAnswersTheSignatureAndTheBlockOrNil) {
  Regs r;
  // CX starts at 0, so the signature found there afterwards can only come from the service.
  r.cx = 0;
  r = Call(comm::kGetServiceBlock, r);
  EXPECT_EQ(r.cx, 0x6376);
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, 0);
  // The block's segment comes back in AX and its offset in BX. Until a block is set both are 0,
  // with the signature in CX all the same.
  comm::SetServiceBlock(FarPtr{0x2345, 0x0010});
  r = Call(comm::kGetServiceBlock);
  EXPECT_EQ(r.cx, 0x6376);
  EXPECT_EQ(r.ax, 0x2345);
  EXPECT_EQ(r.bx, 0x0010);
}

TEST_F(PortServiceTest, OpenPortHandsTheRowAndSettingsToTheBackEnd) {
  comm::SetBackEnd(comm::InternalUart, &kRecording);
  Regs r;
  r.bx = 2;
  r.cx = 8;
  r.dx = 32;
  r.si = 0xFF01;
  Call(comm::kOpenPort, r);
  // The log is in decimal: 760 is 2F8h, the base address of port 2. Flow is 1 because the high
  // byte of SI, FFh, is dropped.
  EXPECT_EQ(rec.log, "Open(port 2 speed 8 buffered 32 flow 1 data 760 irq 3 device 2);");
  EXPECT_EQ(comm::portDriver.kind, comm::InternalUart);
  EXPECT_EQ(comm::portDriver.portOpen, 1);
  EXPECT_EQ(comm::CommOutput.mode, comm::CommMode::kOutput);
  EXPECT_EQ(comm::CommInput.mode, comm::CommMode::kInput);
}

TEST_F(PortServiceTest, EachFunctionReachesTheOpenPortsBackEnd) {
  OpenRecorded();
  // Carrier and empty are set to the opposite of what the service answers with no port open, so a
  // 0 for either proves that the back-end was asked.
  rec.carrier = 0;
  rec.ready = 1;
  rec.received = 'Q';
  rec.empty = 0;
  rec.peeked = 'K';
  struct Case {
    uint8_t fn;
    uint16_t bx;
    const char* log;
    // The driver-present call has a result but an empty log: the service answers it without asking
    // the back-end.
    int result;  // -1: none; else in AL and BX
  } cases[] = {
      {comm::kCarrierDetect, 0, "CarrierDetect;", 0},
      {comm::kDropDtr, 0, "DropDtr;", -1},
      {comm::kCharReady, 0, "CharReady;", 1},
      {comm::kReadChar, 0, "ReadChar;", 'Q'},
      {comm::kSendChar, 'Z', "SendChar(Z);", -1},
      {comm::kPauseOutput, 0, "PauseOutput;", -1},
      {comm::kResumeOutput, 0, "ResumeOutput;", -1},
      {comm::kPurgeInput, 0, "PurgeInput;", -1},
      {comm::kPurgeOutput, 0, "PurgeOutput;", -1},
      {comm::kOutputEmpty, 0, "OutputEmpty;", 0},
      {comm::kDriverPresent, 0, "", 1},
      {comm::kRtsOff, 0, "RtsOff;", -1},
      {comm::kRtsOn, 0, "RtsOn;", -1},
      {comm::kPeekChar, 3, "PeekChar(3);", 'K'},
  };
  for (const Case& c : cases) {
    rec.log.clear();
    Regs r;
    r.bx = c.bx;
    r = Call(c.fn, r);
    EXPECT_EQ(rec.log, c.log) << "function " << int(c.fn);
    if (c.result >= 0) {
      EXPECT_EQ(r.al(), c.result) << "function " << int(c.fn);
      // The whole of BX is compared, so a value left in BH would fail. For kPeekChar this also
      // shows that the 3 passed in BX has been replaced by the answer.
      EXPECT_EQ(r.bx, c.result) << "function " << int(c.fn) << ": BL with BH = 0";
    }
  }
}

TEST_F(PortServiceTest, WriteBlockSendsTheCharactersFromMachineMemoryInOrder) {
  OpenRecorded();
  // The count stops the block after the fourth character, so the two x's must not appear in the
  // log.
  Regs r = BlockOf("RIP!xx", 4);
  Call(comm::kWriteBlock, r);
  EXPECT_EQ(rec.log, "SendChar(R);SendChar(I);SendChar(P);SendChar(!);");
  rec.log.clear();
  r.bx = 0;
  Call(comm::kWriteBlock, r);
  EXPECT_EQ(rec.log, "") << "a count of 0 sends nothing";
  comm::CommWrite("ok");
  EXPECT_EQ(rec.log, "SendChar(o);SendChar(k);");
}

// A back-end that overrides WriteBlock receives one far pointer and a count in place of single
// characters. The text passed as a host string must have been copied to machine memory by then,
// because the override reads it from there.
TEST_F(PortServiceTest, ABackEndsOwnWriteBlockGetsTheWholeBlock) {
  // Static because a member function of a local class cannot use the automatic variables around
  // it. It outlives the test body, hence the clear before use.
  static std::string got;
  got.clear();
  static class WithBlock : public Recording {
    void WriteBlock(FarPtr chars, uint16_t count) override {
      for (uint16_t i = 0; i < count; ++i)
        got += char(platform::machine().mem.Read8(chars.Linear() + i));
    }
  } withBlock;
  // The service keeps using this object after the test body ends, until TearDown takes it out, so
  // it is static as well.
  comm::SetBackEnd(comm::Digiboard, &withBlock);
  comm::ConfigurePort(1, 0, 0, comm::Digiboard, 1);
  comm::OpenPort(1, 5, 32, 0);
  comm::WriteBlock("a whole line\r\n");
  EXPECT_EQ(got, "a whole line\r\n");
}

TEST_F(PortServiceTest, DrainOutputGivesUpAfterFiveSecondsWhenNothingGoesOut) {
  OpenRecorded();
  // Nothing changes this field while the drain waits, so time alone can end it.
  rec.empty = 0;
  int32_t start = host::SecondsOfDay();
  comm::DrainOutput();
  int32_t waited = host::SecondsSince(start);
  // The clock counts whole seconds, so a wait of five can measure as one more or one less
  // depending on where in a second it began.
  EXPECT_GE(waited, 4);
  EXPECT_LE(waited, 6);
  EXPECT_EQ(comm::OutputEmpty(), 0) << "the output is still queued";

  rec.empty = 1;
  start = host::SecondsOfDay();
  comm::DrainOutput();
  EXPECT_EQ(host::SecondsSince(start), 0) << "an empty output returns at once";
}

TEST_F(PortServiceTest, ClosePortClosesTheBackEndWithoutDroppingDtr) {
  OpenRecorded();
  Call(comm::kClosePort);
  // The exact match also rules out a DropDtr entry before or after the close.
  EXPECT_EQ(rec.log, "Close;");
  EXPECT_EQ(comm::portDriver.port, 0);
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
  EXPECT_EQ(comm::portDriver.portOpen, 0);
  EXPECT_EQ(comm::CarrierDetect(), 1);
}

TEST_F(PortServiceTest, APortNumberOffTheTableOpensNothing) {
  comm::SetBackEnd(comm::InternalUart, &kRecording);
  // The table ends at row 8, so 9 is the first number past it. The request is ignored and the
  // program goes on, unlike a valid row whose driver is absent, which ends it.
  comm::OpenPort(9, 5, 32, 0);
  EXPECT_EQ(rec.log, "");
  EXPECT_EQ(comm::portDriver.kind, comm::kNoPort);
  EXPECT_EQ(comm::portDriver.portOpen, 0);
}

TEST_F(PortServiceTest, ARowWithoutItsDriverEndsTheProgramWithOneLine) {
  struct Case {
    uint16_t kind;
    const char* line;
  } cases[] = {
      {comm::Fossil, "FOSSIL Not Loaded\n"},
      {comm::InternalUart, "ERROR: Serial port driver not available\n"},
      {comm::Digiboard, "ERROR: Digiboard driver not loaded\n"},
  };
  for (const Case& c : cases) {
    // Each run below ends with the exit steps, which take the service out again, so every case
    // installs it anew. The driver is removed after that, so that nothing the installation sets up
    // can stand in for it.
    comm::InstallPortService();
    comm::SetBackEnd(c.kind, nullptr);  // the driver is not there
    comm::ConfigurePort(1, 0x3F8, 4, c.kind, 1);
    testing::internal::CaptureStderr();
    // The open ends the program from inside the call, and Run hands back the exit code, 1 for each
    // kind.
    int code = m.Run([] { comm::OpenPort(1, 5, 32, 0); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line) << "kind " << c.kind;
    EXPECT_EQ(code, 1) << "kind " << c.kind;
    EXPECT_EQ(comm::portDriver.kind, comm::kNoPort) << "kind " << c.kind;
  }
}

// After the hand-over the vectors belong to others. The exit steps still run at the program's end,
// and they must leave 7Eh alone: restoring the saved vector a second time would cut off whoever
// has taken the interrupt since.
TEST_F(PortServiceTest, HandOverGivesInterrupt7EhBackForGood) {
  comm::HandOverToHost();
  EXPECT_EQ(m.GetVector(0x7E), kOld7E);
  EXPECT_EQ(m.GetVector(0x79), kOld79);
  EXPECT_EQ(comm::portDriver.serviceInstalled, 0);

  // Something else takes 7Eh later; the program's end must not put a vector back.
  m.SetVector(0x7E, FarPtr{0x4444, 0x0004});
  m.RunExitSteps();
  EXPECT_EQ(m.GetVector(0x7E), (FarPtr{0x4444, 0x0004}));
}

}  // namespace
