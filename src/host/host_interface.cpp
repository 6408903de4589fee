// Talking to the Corvane BBS host's resident service through interrupt 7Eh.
#include "host/host_interface.h"

#include <algorithm>
#include <cstdio>

#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/regs.h"

namespace host {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

bool hostServicePresent = false;
bool hostPortActive = false;
FarPtr hostBlock;

namespace {

// The host's service answers in BL.
uint8_t CallHost(uint8_t function, Regs r = {}) {
  r.ax = function;
  machine().Int(comm::kPortServiceVector, r);
  return r.bl();
}

FarPtr BlockField(uint16_t offset) { return FarPtr{hostBlock.seg, uint16_t(hostBlock.off + offset)}; }

void SwapWithBlock(uint8_t vector) {
  platform::Machine& m = machine();
  FarPtr entry = BlockField(uint16_t(kBlockSavedVectors + 4 * vector));
  FarPtr saved{m.mem.Read16(FarPtr{entry.seg, uint16_t(entry.off + 2)}), m.mem.Read16(entry)};
  FarPtr live = m.GetVector(vector);
  m.SetVector(vector, saved);
  m.mem.Write16(entry, live.off);
  m.mem.Write16(FarPtr{entry.seg, uint16_t(entry.off + 2)}, live.seg);
}

}  // namespace

void DetectHostService() {
  platform::Machine& m = machine();
  // Looked at before the door's own service puts its signature there.
  hostServicePresent = m.GetVector(comm::kSignatureVector) == FarPtr{0, comm::ServiceSignature};
  hostPortActive = false;
  hostBlock = {};
  TaskSwitchingOn();
  m.AddExitStep([] { hostPortActive = false; });
}

uint8_t HostCarrierDetect() {
  if (!hostPortActive) return 1;
  return CallHost(comm::kCarrierDetect);
}

uint8_t HostCharReady() {
  if (!hostPortActive) return 0;
  return CallHost(comm::kCharReady);
}

uint8_t HostReadChar() { return CallHost(comm::kReadChar); }

void HostSendChar(uint8_t c) {
  Regs r;
  r.bx = c;
  CallHost(comm::kSendChar, r);
}

void HostDrainOutput() {
  if (hostPortActive) CallHost(comm::kDrainOutput);
}

void HostConfigurePort(uint16_t port, uint16_t base, uint16_t irq, uint16_t kind,
                       uint16_t devicePort) {
  if (!hostServicePresent) return;
  Regs r;
  r.bx = port;
  r.cx = base;
  r.dx = irq;
  r.si = kind;
  r.di = devicePort;
  CallHost(comm::kConfigurePort, r);
}

void HostWriteBlock(FarPtr chars, uint16_t count) {
  Regs r;
  r.bx = count;
  r.cx = chars.seg;
  r.dx = chars.off;
  CallHost(comm::kWriteBlock, r);
}

void HostWriteBlock(std::string_view chars) {
  WriteThroughScratch(chars, [](FarPtr at, uint16_t count) { HostWriteBlock(at, count); });
}

FarPtr GetHostServiceBlock() {
  if (!hostServicePresent) return {};
  Regs r;
  r.ax = comm::kGetServiceBlock;
  r.cx = 0;
  machine().Int(comm::kPortServiceVector, r);
  if (r.cx != comm::ServiceSignature) return {};
  return FarPtr{r.ax, r.bx};
}

void HandOverToHost() {
  comm::PortServiceExit();
  comm::portDriver.serviceInstalled = 0;
}

void SwapHostConsoleHooks() {
  if (hostBlock.IsNil()) return;
  platform::Machine& m = machine();
  if (m.mem.Read8(BlockField(kBlockHooksActive)) == 0) return;
  bool enabled = m.InterruptsEnabled();
  m.Cli();
  SwapWithBlock(0x10);
  SwapWithBlock(0x16);
  if (enabled) m.Sti();
}

void ReportFatalLine(std::string_view line) {
  platform::console::WriteLn(line);
  if (!platform::console::TerminalAttached())
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
}

FarPtr ScratchBlock(uint16_t bytes) {
  static FarPtr block;
  static uint32_t capacity = 0;
  static uint32_t generation = 0;
  platform::Machine& m = machine();
  if (generation != m.Generation()) capacity = 0;  // a reset emptied the arena
  if (capacity == 0 || bytes > capacity) {
    // The arena is never freed: grow in large steps so that few blocks are left behind.
    capacity = std::max<uint32_t>(bytes, std::max<uint32_t>(1024, capacity * 2));
    capacity = std::min<uint32_t>(capacity, 0x10000);
    block = m.AllocData(capacity);
    generation = m.Generation();
  }
  return block;
}

void CopyToMachine(FarPtr at, std::string_view bytes) {
  platform::Memory& mem = machine().mem;
  // What passes the end of the segment goes on at its start.
  while (!bytes.empty()) {
    std::size_t n = std::min<std::size_t>(bytes.size(), 0x10000 - at.off);
    mem.WriteBlock(at.Linear(), bytes.data(), uint32_t(n));
    bytes.remove_prefix(n);
    at.off = uint16_t(at.off + n);  // wraps to 0
  }
}

void WriteThroughScratch(std::string_view chars,
                         const std::function<void(FarPtr, uint16_t)>& write) {
  constexpr std::size_t kPiece = 1024;
  while (!chars.empty()) {
    std::string_view piece = chars.substr(0, kPiece);
    FarPtr at = ScratchBlock(uint16_t(piece.size()));
    CopyToMachine(at, piece);
    write(at, uint16_t(piece.size()));
    chars.remove_prefix(piece.size());
  }
}

}  // namespace host
