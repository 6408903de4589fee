// The port driver's numbered service, its port table and the dispatch to the back-end
// of the open port.
#include "comm/port_service.h"

#include <string>

#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/machine.h"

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
const PortBackEnd* backEnds[kBackEndKinds] = {};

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

// The back-end of the open port, or nullptr when none is open.
const PortBackEnd* Open() {
  if (portDriver.kind >= kBackEndKinds) return nullptr;
  return backEnds[portDriver.kind];
}

[[noreturn]] void MissingDriver(uint16_t kind) {
  // Nothing was opened: the exit step must find no port.
  portDriver.port = 0;
  portDriver.kind = kNoPort;
  switch (kind) {
    case Fossil:
      host::ReportFatalLine("FOSSIL Not Loaded");
      break;
    case InternalUart:
      host::ReportFatalLine("ERROR: Serial port driver not available");
      break;
    case Digiboard:
      host::ReportFatalLine("ERROR: Digiboard driver not loaded");
      break;
    default:
      host::ReportFatalLine("ERROR: Unknown port kind " + std::to_string(kind));
      break;
  }
  machine().Terminate(1);
}

// A byte result goes in AL; for some functions also in BL with BH = 0.
void ByteResult(Regs& r, uint8_t value, bool alsoInBx) {
  r.al(value);
  if (alsoInBx) r.bx = value;
}

}  // namespace

PortEntry& PortRow(int port) { return PortTable[port - 1]; }

void ResetPortTable() {
  static constexpr uint16_t kBase[kPortCount] = {0x3F8, 0x2F8, 0x3E8, 0x2E8,
                                                 0x3E8, 0x2E8, 0x3E8, 0x2E8};
  static constexpr uint16_t kIrq[kPortCount] = {4, 3, 4, 3, 4, 3, 4, 3};
  for (int i = 0; i < kPortCount; ++i)
    PortTable[i] = RowFor(InternalUart, uint16_t(i + 1), kIrq[i], kBase[i]);
}

void SetBackEnd(uint16_t kind, const PortBackEnd* backEnd) {
  if (kind < kBackEndKinds) backEnds[kind] = backEnd;
}

// --- installation ---

void InstallPortService() {
  platform::Machine& m = machine();
  portDriver = PortDriver{};
  CommInput = CommDevice{};
  CommOutput = CommDevice{};
  ResetPortTable();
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
  switch (r.al()) {
    case kOpenPort:  // BL port, CL speed, DX buffering, SI low byte flow control
    case kClosePort:
    case kCarrierDetect:
    case kDropDtr:
    case kCharReady:
    case kReadChar:
    case kSendChar:  // BL character
    case kPauseOutput:
    case kResumeOutput:
    case kPurgeInput:
    case kPurgeOutput:
    case kOutputEmpty:
    case kDrainOutput:
    case kConfigurePort:  // BX index, CX base, DX IRQ, SI kind, DI device port
    case kWriteBlock:     // BX count, CX:DX characters
    case kDriverPresent:
    case kRtsOff:
    case kRtsOn:
    case kInterfaceLevel:
    case kPeekChar:  // BX distance
    case kGetServiceBlock:
      break;
    default:
      return;  // not offered: every register stays as it was
  }
  machine().Sti();  // other programs may call with interrupts off
  switch (r.al()) {
    case kOpenPort:
      OpenPort(r.bl(), r.cl(), r.dx, uint8_t(r.si & 0xFF));
      break;
    case kClosePort:
      ClosePort();
      break;
    case kCarrierDetect:
      ByteResult(r, CarrierDetect(), true);
      break;
    case kDropDtr:
      DropDtr();
      break;
    case kCharReady:
      ByteResult(r, CharReady(), true);
      break;
    case kReadChar:
      ByteResult(r, ReadChar(), true);
      break;
    case kSendChar:
      SendChar(r.bl());
      break;
    case kPauseOutput:
      PauseOutput();
      break;
    case kResumeOutput:
      ResumeOutput();
      break;
    case kPurgeInput:
      PurgeInput();
      break;
    case kPurgeOutput:
      PurgeOutput();
      break;
    case kOutputEmpty:
      ByteResult(r, OutputEmpty(), true);
      break;
    case kDrainOutput:
      DrainOutput();
      break;
    case kConfigurePort:
      ConfigurePort(r.bx, r.cx, r.dx, r.si, r.di);
      break;
    case kWriteBlock:
      WriteBlock(FarPtr{r.cx, r.dx}, r.bx);
      break;
    case kDriverPresent:
      ByteResult(r, DriverPresent(), true);
      break;
    case kRtsOff:
      RtsOff();
      break;
    case kRtsOn:
      RtsOn();
      break;
    case kInterfaceLevel:
      r.bx = InterfaceLevel();  // AX stays as it was
      break;
    case kPeekChar:
      ByteResult(r, PeekChar(r.bx), true);
      break;
    case kGetServiceBlock: {
      FarPtr block = GetServiceBlock();
      r.cx = ServiceSignature;
      r.ax = block.seg;
      r.bx = block.off;
      break;
    }
  }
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

  portDriver.kind = row.kind;
  const PortBackEnd* backEnd = Open();
  if (!backEnd) MissingDriver(row.kind);
  if (backEnd->Open) backEnd->Open();

  CommInput = CommDevice{CommMode::kInput, 0};
  CommOutput = CommDevice{CommMode::kOutput, 0};
  portDriver.portOpen = 1;
}

void ClosePort() {
  if (portDriver.port != 0) {
    const PortBackEnd* backEnd = Open();
    if (backEnd && backEnd->Close) backEnd->Close();
  }
  portDriver.port = 0;
  portDriver.fifoPresent = 0;
  portDriver.kind = kNoPort;
  portDriver.portOpen = 0;
}

uint8_t CarrierDetect() {
  const PortBackEnd* b = Open();
  return b && b->CarrierDetect ? b->CarrierDetect() : 1;
}

void DropDtr() {
  const PortBackEnd* b = Open();
  if (b && b->DropDtr) b->DropDtr();
}

uint8_t CharReady() {
  const PortBackEnd* b = Open();
  return b && b->CharReady ? b->CharReady() : 0;
}

uint8_t ReadChar() {
  const PortBackEnd* b = Open();
  return b && b->ReadChar ? b->ReadChar() : 0;
}

void SendChar(uint8_t c) {
  const PortBackEnd* b = Open();
  if (b && b->SendChar) b->SendChar(c);
}

void PauseOutput() {
  const PortBackEnd* b = Open();
  if (b && b->PauseOutput) b->PauseOutput();
}

void ResumeOutput() {
  const PortBackEnd* b = Open();
  if (b && b->ResumeOutput) b->ResumeOutput();
}

void PurgeInput() {
  const PortBackEnd* b = Open();
  if (b && b->PurgeInput) b->PurgeInput();
}

void PurgeOutput() {
  const PortBackEnd* b = Open();
  if (b && b->PurgeOutput) b->PurgeOutput();
}

uint8_t OutputEmpty() {
  const PortBackEnd* b = Open();
  return b && b->OutputEmpty ? b->OutputEmpty() : 1;
}

void DrainOutput() {
  const PortBackEnd* b = Open();
  if (!b) return;
  if (b->DrainOutput) {
    b->DrainOutput();
    return;
  }
  // A far end that never takes the output must not hold the door for ever.
  int32_t start = host::SecondsOfDay();
  while (!OutputEmpty()) {
    if (host::SecondsSince(start) >= kDrainSeconds) return;
    host::ReleaseTimeSlice();
  }
}

void ConfigurePort(uint16_t index, uint16_t base, uint16_t irq, uint16_t kind,
                   uint16_t devicePort) {
  if (!ValidPort(index)) return;  // there is no such row to fill
  PortRow(index) = RowFor(kind, devicePort, irq, base);
}

void WriteBlock(FarPtr chars, uint16_t count) {
  const PortBackEnd* b = Open();
  if (!b || count == 0) return;
  if (b->WriteBlock) {
    b->WriteBlock(chars, count);
    return;
  }
  platform::Memory& mem = machine().mem;
  for (uint16_t i = 0; i < count; ++i)
    SendChar(mem.Read8(FarPtr{chars.seg, uint16_t(chars.off + i)}));  // offset wraps in 16 bits
}

void WriteBlock(std::string_view chars) {
  const PortBackEnd* b = Open();
  if (!b) return;
  if (!b->WriteBlock) {
    for (char c : chars) SendChar(uint8_t(c));
    return;
  }
  host::WriteThroughScratch(chars, b->WriteBlock);
}

uint8_t DriverPresent() { return 1; }

uint8_t InterfaceLevel() { return 2; }

void RtsOff() {
  const PortBackEnd* b = Open();
  if (b && b->RtsOff) b->RtsOff();
}

void RtsOn() {
  const PortBackEnd* b = Open();
  if (b && b->RtsOn) b->RtsOn();
}

uint8_t PeekChar(uint16_t distance) {
  const PortBackEnd* b = Open();
  return b && b->PeekChar ? b->PeekChar(distance) : 0;
}

FarPtr GetServiceBlock() { return portDriver.serviceBlock; }

void SetServiceBlock(FarPtr block) { portDriver.serviceBlock = block; }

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
