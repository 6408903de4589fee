// The port driver's numbered service, its port table and the dispatch to the back-end
// of the open port.
#include "comm/port_service.h"

#include <string>

#include "comm/digiboard.h"
#include "comm/fossil.h"
#include "comm/internal_uart.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"

namespace comm {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

PortEntry PortTable[kPortCount];
PortDriver portDriver;
CommDevice CommInput;
CommDevice CommOutput;

namespace {

constexpr int kBackEndKinds = 3;  // InternalUart, Fossil, Digiboard
PortBackEnd* backEnds[kBackEndKinds] = {};
// What every operation does while no port is open.
PortBackEnd noPort;

constexpr int32_t kDrainSeconds = 5;

PortEntry RowFor(uint16_t kind, uint16_t devicePort, uint16_t irq, uint16_t base) {
  PortEntry e{};
  e.kind = kind;
  e.devicePort = devicePort;
  e.irq = irq > 15 ? 4 : irq;  // no such line on a PC: the COM1/COM3 line instead
  e.dataPort = base;
  e.divisorLowPort = base;
  e.interruptEnablePort = uint16_t(base + 1);
  e.fifoControlPort = uint16_t(base + 2);
  e.lineControlPort = uint16_t(base + 3);
  e.modemControlPort = uint16_t(base + 4);
  e.lineStatusPort = uint16_t(base + 5);
  e.modemStatusPort = uint16_t(base + 6);
  return e;
}

bool ValidPort(int port) { return port >= 1 && port <= kPortCount; }

// The back-end of the open port; with none open, the one that answers as for local use.
PortBackEnd& Current() {
  PortBackEnd* b = portDriver.kind < kBackEndKinds ? backEnds[portDriver.kind] : nullptr;
  return b ? *b : noPort;
}

// The far end will take none of the output that waits: drop it, and all that follows.
void AbandonOutput() {
  portDriver.outputAbandoned = 1;
  portDriver.stallWatched = 0;
  Current().PurgeOutput();
}

// WatchFarEnd, told whether output waits.
bool WatchFarEndWith(bool waiting) {
  PortDriver& d = portDriver;
  if (!waiting) {
    d.stallWatched = 0;
    return true;
  }
  uint32_t taken = Current().OutputTaken();
  if (!d.stallWatched || taken != d.takenAtStallStart) {
    d.stallWatched = 1;
    d.stallStart = host::SecondsOfDay();
    d.takenAtStallStart = taken;
    return true;
  }
  // A far end that takes nothing for as long as a caller may type nothing is as gone.
  if (d.outputStallSeconds > 0 && host::SecondsSince(d.stallStart) >= d.outputStallSeconds) {
    AbandonOutput();
    // A run that is ending already ends as it was going to.
    if (d.farEndGone && !machine().Exiting()) d.farEndGone();
    return false;
  }
  return true;
}

[[noreturn]] void MissingDriver(uint16_t kind) {
  // Nothing was opened: the exit step must find no port.
  portDriver.port = 0;
  portDriver.kind = kNoPort;
  platform::console::ReportFatalLine(
      kind == Fossil         ? std::string("FOSSIL Not Loaded")
      : kind == InternalUart ? std::string("ERROR: Serial port driver not available")
      : kind == Digiboard    ? std::string("ERROR: Digiboard driver not loaded")
                             : "ERROR: Unknown port kind " + std::to_string(kind));
  machine().Terminate(1);
}

// A byte result goes in AL, and for some functions also in BL with BH = 0.
void InAlAndBx(Regs& r, uint8_t value) {
  r.al(value);
  r.bx = value;
}

// The service's functions: the number in AL and what it does with the registers.
struct ServiceFunction {
  uint8_t number;
  void (*run)(Regs& r);
};
constexpr ServiceFunction kServiceFunctions[] = {
    // BL port, CL speed, DX buffering, SI low byte flow control
    {kOpenPort, [](Regs& r) { OpenPort(r.bl(), r.cl(), r.dx, uint8_t(r.si & 0xFF)); }},
    {kClosePort, [](Regs&) { ClosePort(); }},
    {kCarrierDetect, [](Regs& r) { InAlAndBx(r, CarrierDetect()); }},
    {kDropDtr, [](Regs&) { DropDtr(); }},
    {kCharReady, [](Regs& r) { InAlAndBx(r, CharReady()); }},
    {kReadChar, [](Regs& r) { InAlAndBx(r, ReadChar()); }},
    {kSendChar, [](Regs& r) { SendChar(r.bl()); }},
    {kPauseOutput, [](Regs&) { PauseOutput(); }},
    {kResumeOutput, [](Regs&) { ResumeOutput(); }},
    {kPurgeInput, [](Regs&) { PurgeInput(); }},
    {kPurgeOutput, [](Regs&) { PurgeOutput(); }},
    {kOutputEmpty, [](Regs& r) { InAlAndBx(r, OutputEmpty()); }},
    {kDrainOutput, [](Regs&) { DrainOutput(); }},
    // BX index, CX base, DX IRQ, SI kind, DI device port
    {kConfigurePort, [](Regs& r) { ConfigurePort(r.bx, r.cx, r.dx, r.si, r.di); }},
    // BX count, CX:DX characters
    {kWriteBlock, [](Regs& r) { WriteBlock(FarPtr{r.cx, r.dx}, r.bx); }},
    {kDriverPresent, [](Regs& r) { InAlAndBx(r, DriverPresent()); }},
    {kRtsOff, [](Regs&) { RtsOff(); }},
    {kRtsOn, [](Regs&) { RtsOn(); }},
    {kInterfaceLevel, [](Regs& r) { r.bx = InterfaceLevel(); }},  // AX stays as it was
    // BX distance
    {kPeekChar, [](Regs& r) { InAlAndBx(r, PeekChar(r.bx)); }},
    {kGetServiceBlock,
     [](Regs& r) {
       FarPtr block = GetServiceBlock();
       r.cx = ServiceSignature;
       r.ax = block.seg;
       r.bx = block.off;
     }},
};

}  // namespace

PortEntry& PortRow(int port) { return PortTable[port - 1]; }

void ResetPortTable() {
  static constexpr uint16_t kBase[kPortCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                                 0x3E8, 0x2E8, 0x3E8, 0x2E8};
  static constexpr uint16_t kIrq[kPortCount] = {4, 3, 4, 3, 4, 3, 4, 3};
  for (int i = 0; i < kPortCount; ++i)
    PortTable[i] = RowFor(InternalUart, uint16_t(i + 1), kIrq[i], kBase[i]);
}

void SetBackEnd(uint16_t kind, PortBackEnd* backEnd) {
  if (kind < kBackEndKinds) backEnds[kind] = backEnd;
}

void SetOutputStallLimit(int32_t seconds, void (*farEndGone)()) {
  portDriver.outputStallSeconds = seconds;
  portDriver.farEndGone = farEndGone;
}

// --- installation ---

void InstallPortService() {
  platform::Machine& m = machine();
  portDriver = PortDriver{};
  CommInput = CommDevice{};
  CommOutput = CommDevice{};
  ResetPortTable();
  SetBackEnd(InternalUart, &internalUart);
  SetBackEnd(Fossil, &fossil);
  SetBackEnd(Digiboard, &digiboard);
  host::TaskSwitchingOn();
  m.AddExitStep(PortServiceExit);
  m.HookVector(kPortServiceVector, PortService, &portDriver.savedServiceVector).Keep();
  portDriver.savedSignatureVector = m.GetVector(kSignatureVector);
  // The vector is a marker, never called.
  m.SetVector(kSignatureVector, FarPtr{0, ServiceSignature});
  portDriver.serviceInstalled = 1;
}

void PortServiceExit() {
  ClosePort();
  if (portDriver.serviceInstalled) {
    platform::Machine& m = machine();
    m.Cli();
    m.SetVector(kPortServiceVector, portDriver.savedServiceVector);
    m.SetVector(kSignatureVector, portDriver.savedSignatureVector);
    m.Sti();
    portDriver.serviceInstalled = 0;
  }
}

void PortService(Regs& r) {
  for (const ServiceFunction& f : kServiceFunctions) {
    if (f.number != r.al()) continue;
    machine().Sti();  // other programs may call with interrupts off
    f.run(r);
    return;
  }
  // A number not offered: every register stays as it was.
}

void HandOverToHost() {
  PortServiceExit();
  portDriver.serviceInstalled = 0;
}

// --- the operations ---

void OpenPort(uint8_t port, SpeedCode speed, uint16_t outputBuffered, uint8_t flowControl) {
  // A second open would make the UART back-end save its own handler as the vector to
  // put back; a port number off the table names no row. Both are refused.
  if (portDriver.kind != kNoPort) ClosePort();
  if (port != 0 && !ValidPort(port)) port = 0;
  portDriver.port = port;
  portDriver.speed = speed;
  portDriver.outputBuffered = outputBuffered;
  portDriver.flowControl = flowControl;
  if (port == 0) return;  // local use: nothing is opened

  const PortEntry& row = PortRow(port);
  portDriver.devicePort = row.devicePort;
  portDriver.dataPort = row.dataPort;
  portDriver.divisorLowPort = row.divisorLowPort;
  portDriver.interruptEnablePort = row.interruptEnablePort;
  portDriver.lineControlPort = row.lineControlPort;
  portDriver.modemControlPort = row.modemControlPort;
  portDriver.lineStatusPort = row.lineStatusPort;
  portDriver.modemStatusPort = row.modemStatusPort;
  portDriver.fifoControlPort = row.fifoControlPort;
  portDriver.irq = row.irq;
  portDriver.eoiCommand = 0;  // the UART back-end sets it from the IRQ at its open
  portDriver.outputAbandoned = 0;
  portDriver.stallWatched = 0;

  portDriver.kind = row.kind;
  if (row.kind >= kBackEndKinds || !backEnds[row.kind]) MissingDriver(row.kind);
  Current().Open();

  CommInput = CommDevice{CommMode::kInput, 0};
  CommOutput = CommDevice{CommMode::kOutput, 0};
  portDriver.portOpen = 1;
}

void ClosePort() {
  if (portDriver.port != 0) Current().Close();
  portDriver.port = 0;
  portDriver.fifoPresent = 0;
  portDriver.kind = kNoPort;
  portDriver.portOpen = 0;
}

uint8_t CarrierDetect() { return Current().CarrierDetect(); }
void DropDtr() { Current().DropDtr(); }
uint8_t CharReady() { return Current().CharReady(); }
uint8_t ReadChar() { return Current().ReadChar(); }
void SendChar(uint8_t c) {
  if (!portDriver.outputAbandoned) Current().SendChar(c);
}
void PauseOutput() { Current().PauseOutput(); }
void ResumeOutput() { Current().ResumeOutput(); }
void PurgeInput() { Current().PurgeInput(); }
void PurgeOutput() { Current().PurgeOutput(); }
uint8_t OutputEmpty() { return Current().OutputEmpty(); }
void DrainOutput() { Current().DrainOutput(); }

void ConfigurePort(uint16_t index, uint16_t base, uint16_t irq, uint16_t kind,
                   uint16_t devicePort) {
  if (!ValidPort(index)) return;  // there is no such row to fill
  PortRow(index) = RowFor(kind, devicePort, irq, base);
}

void WriteBlock(FarPtr chars, uint16_t count) {
  if (count != 0 && !portDriver.outputAbandoned) Current().WriteBlock(chars, count);
}

void WriteBlock(std::string_view chars) {
  if (portDriver.kind == kNoPort) return;
  platform::WriteThroughScratch(chars, [](FarPtr at, uint16_t n) { WriteBlock(at, n); });
}

uint8_t DriverPresent() { return 1; }

uint8_t InterfaceLevel() { return 2; }

void RtsOff() { Current().RtsOff(); }
void RtsOn() { Current().RtsOn(); }
uint8_t PeekChar(uint16_t distance) { return Current().PeekChar(distance); }

FarPtr GetServiceBlock() { return portDriver.serviceBlock; }

void SetServiceBlock(FarPtr block) { portDriver.serviceBlock = block; }

// --- what a back-end does unless it says otherwise ---

void PortBackEnd::DrainOutput() {
  // A far end that never takes the output must not hold the door for ever.
  int32_t start = host::SecondsOfDay();
  while (!OutputEmpty()) {
    if (host::SecondsSince(start) >= kDrainSeconds) return;
    host::ReleaseTimeSlice();
  }
}

void PortBackEnd::WriteBlock(FarPtr chars, uint16_t count) {
  platform::Memory& mem = machine().mem;
  for (uint16_t i = 0; i < count && !portDriver.outputAbandoned; ++i)
    SendChar(mem.Read8(FarPtr{chars.seg, uint16_t(chars.off + i)}));  // offset wraps in 16 bits
}

bool OutputWait::Turn() {
  // The sysop's Ctrl-Break ends the run here as at a key read; the "^C" it shows must
  // not wait behind the output that holds the door.
  if (platform::keyboard::BreakPending()) {
    AbandonOutput();
    platform::keyboard::CheckBreak();
  }
  if (!started_) {
    started_ = true;
    start_ = host::SecondsOfDay();
  }
  // The run is ending: its output waits no longer than the drain does.
  if (machine().Exiting() && host::SecondsSince(start_) >= kDrainSeconds) {
    AbandonOutput();
    return false;
  }
  if (!WatchFarEndWith(true)) return false;
  host::ReleaseTimeSlice();
  return true;
}

bool WatchFarEnd() {
  return WatchFarEndWith(!portDriver.outputAbandoned && Current().OutputWaiting());
}

// --- CommInput and CommOutput ---

void CommWrite(std::string_view text) {
  if (CommOutput.mode != CommMode::kOutput) return;
  for (char c : text) {
    CommOutput.buffer = uint8_t(c);
    SendChar(CommOutput.buffer);
  }
}

uint8_t CommRead() {
  if (CommInput.mode != CommMode::kInput) return 0;
  CommInput.buffer = ReadChar();
  return CommInput.buffer;
}

void CommClose(CommDevice& device) { device.mode = CommMode::kClosed; }

}  // namespace comm
