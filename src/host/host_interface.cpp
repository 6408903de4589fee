// Talking to the Corvane BBS host's resident service through interrupt 7Eh.
#include "host/host_interface.h"

#include "host/multitasker.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"
#include "platform/core/regs.h"

namespace host {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

// Passes register-level calls to the host's service and exchanges console vectors with its service
// block. DetectHostService comes first, since the flags it sets decide whether the guarded calls
// raise the interrupt; the unguarded ones always do. GetHostServiceBlock returns the block without
// storing it, and the vector swap does nothing while hostBlock is nil.
bool hostServicePresent = false;
bool hostPortActive = false;
FarPtr hostBlock;

namespace {

// The host's service answers in BL.
uint8_t CallHost(uint8_t function, Regs r = {}) {
  r.ax = function;
  machine().Int(kPortServiceVector, r);
  return r.bl();
}

FarPtr BlockField(uint16_t offset) { return FarPtr{hostBlock.seg, uint16_t(hostBlock.off + offset)}; }

// An entry is 4 bytes, offset word first: vector 10h lies at 19 + 4 * 16 = 83, vector 16h at 107.
// Both pointers are read before either is written, so a second call undoes the first.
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
  hostServicePresent = m.GetVector(kSignatureVector) == FarPtr{0, ServiceSignature};
  hostPortActive = false;
  hostBlock = {};
  // Acts only if DetectMultitasker found DoubleDOS and turned switching off, so detection must
  // have run before.
  TaskSwitchingOn();
  m.AddExitStep([] { hostPortActive = false; });
}

uint8_t HostCarrierDetect() {
  if (!hostPortActive) return 1;
  return CallHost(kCarrierDetect);
}

uint8_t HostCharReady() {
  if (!hostPortActive) return 0;
  return CallHost(kCharReady);
}

uint8_t HostReadChar() { return CallHost(kReadChar); }

void HostSendChar(uint8_t c) {
  Regs r;
  r.bx = c;
  CallHost(kSendChar, r);
}

void HostDrainOutput() {
  if (hostPortActive) CallHost(kDrainOutput);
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
  CallHost(kConfigurePort, r);
}

void HostWriteBlock(FarPtr chars, uint16_t count) {
  Regs r;
  r.bx = count;
  r.cx = chars.seg;
  r.dx = chars.off;
  CallHost(kWriteBlock, r);
}

void HostWriteBlock(std::string_view chars) {
  platform::WriteThroughScratch(chars, [](FarPtr at, uint16_t count) { HostWriteBlock(at, count); });
}

FarPtr GetHostServiceBlock() {
  if (!hostServicePresent) return {};
  Regs r;
  r.ax = kGetServiceBlock;
  // Cleared first, so a handler that leaves CX alone fails the signature check. CallHost would not
  // do here: it keeps only BL, and the pointer comes back in AX:BX.
  r.cx = 0;
  machine().Int(kPortServiceVector, r);
  if (r.cx != ServiceSignature) return {};
  return FarPtr{r.ax, r.bx};
}

void SwapHostConsoleHooks() {
  if (hostBlock.IsNil()) return;
  platform::Machine& m = machine();
  if (m.mem.Read8(BlockField(kBlockHooksActive)) == 0) return;
  // The earlier state is kept so that a caller already running with interrupts off gets them back
  // off.
  bool enabled = m.InterruptsEnabled();
  m.Cli();
  SwapWithBlock(0x10);
  SwapWithBlock(0x16);
  if (enabled) m.Sti();
}

}  // namespace host
