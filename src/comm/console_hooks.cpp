// The console hooks' installation, removal and swapping, the table of saved vectors in
// the ServiceBlock, the DOS hook and the carrier check the hooks share.
#include "comm/console_hooks.h"

#include <cstring>

#include "comm/keyboard_hook.h"
#include "comm/port_service.h"
#include "comm/video_hook.h"
#include "platform/core/machine.h"
#include "platform/core/machine_buffer.h"

namespace comm {

using platform::FarPtr;
using platform::machine;
using platform::Regs;

ConsoleHooks consoleHooks;

namespace {

platform::MachineBuffer serviceBlock(kServiceBlockSize);
FarPtr blockAddress;  // nil until the unit starts

FarPtr At(uint16_t offset) { return FarPtr{blockAddress.seg, uint16_t(blockAddress.off + offset)}; }

FarPtr SavedEntry(uint8_t n) { return At(uint16_t(kBlockSavedVectors + 4 * (n & 0x7F))); }

// Hooking vector n: its vector and the spare's are saved, the spare takes the previous
// handler and n the hook. Interrupts are off throughout.
void Hook(uint8_t n, uint8_t spare, FarPtr hook) {
  platform::Machine& m = machine();
  bool enabled = m.InterruptsEnabled();
  m.Cli();
  SetSavedVector(n, m.GetVector(n));
  SetSavedVector(spare, m.GetVector(spare));
  m.SetVector(spare, SavedVector(n));
  if (n == kDosVector) consoleHooks.dosPassOn = SavedVector(n);
  m.SetVector(n, hook);
  if (enabled) m.Sti();
}

void RestoreOne(uint8_t n) {
  FarPtr saved = SavedVector(n);
  if (saved.IsNil()) return;  // nothing saved: the vector stays as it is
  machine().SetVector(n, saved);
  SetSavedVector(n, FarPtr{});
}

void Unhook(uint8_t n, uint8_t spare) {
  platform::Machine& m = machine();
  bool enabled = m.InterruptsEnabled();
  m.Cli();
  RestoreOne(n);
  RestoreOne(spare);
  if (enabled) m.Sti();
}

void Exchange(uint8_t n) {
  platform::Machine& m = machine();
  FarPtr live = m.GetVector(n);
  m.SetVector(n, SavedVector(n));
  SetSavedVector(n, live);
}

// A cold start: the BIOS reset flag says so, and the processor goes to the power-on
// address. This machine has no power-on code there, so the run ends as a lost carrier
// ends it.
[[noreturn]] void RestartMachine() {
  platform::Machine& m = machine();
  m.mem.Write16(platform::kBdaResetFlag, 0);
  Regs r;
  m.Call(FarPtr{0xFFFF, 0x0000}, r);
  m.Terminate(1);
}

}  // namespace

// --- the block ---

FarPtr ServiceBlockAddress() { return blockAddress; }

uint8_t BlockByte(uint16_t offset) { return machine().mem.Read8(At(offset)); }
void SetBlockByte(uint16_t offset, uint8_t value) { machine().mem.Write8(At(offset), value); }
uint16_t BlockWord(uint16_t offset) { return machine().mem.Read16(At(offset)); }
void SetBlockWord(uint16_t offset, uint16_t value) { machine().mem.Write16(At(offset), value); }

FarPtr SavedVector(uint8_t n) {
  FarPtr entry = SavedEntry(n);
  platform::Memory& mem = machine().mem;
  return FarPtr{mem.Read16(FarPtr{entry.seg, uint16_t(entry.off + 2)}), mem.Read16(entry)};
}

void SetSavedVector(uint8_t n, FarPtr vector) {
  FarPtr entry = SavedEntry(n);
  platform::Memory& mem = machine().mem;
  mem.Write16(entry, vector.off);
  mem.Write16(FarPtr{entry.seg, uint16_t(entry.off + 2)}, vector.seg);
}

// --- the unit ---

void StartConsoleHooks() {
  platform::Machine& m = machine();
  consoleHooks = ConsoleHooks{};
  blockAddress = serviceBlock.Get();
  SetServiceBlock(blockAddress);
  // The signature: a length byte, the text, and the seventh byte left 0.
  size_t length = std::strlen(kConsoleSignature);
  SetBlockByte(kBlockSignature, uint8_t(length));
  for (size_t i = 0; i < kSignatureBytes - 1; ++i)
    SetBlockByte(uint16_t(kBlockSignature + 1 + i), i < length ? uint8_t(kConsoleSignature[i]) : 0);
  for (uint16_t offset : {kBlockCarrierCheck, kBlockReserved8, kBlockCarrierAction,
                          kBlockLastAttribute, kBlockModeReport})
    SetBlockByte(offset, 0);
  for (int n = 0; n < 128; ++n) SetSavedVector(uint8_t(n), FarPtr{});
  portDriver.portOpen = 0;
  StartConsoleOutput();
  m.AddExitStep(ConsoleHooksExit);
}

void InstallConsoleHooks() {
  if (consoleHooks.hooksInstalled || blockAddress.IsNil()) return;
  platform::Machine& m = machine();

  SetBlockByte(kBlockCarrierCheck, 0);
  SetBlockByte(kBlockReserved8, 0);
  SetBlockByte(kBlockCarrierAction, 0);
  portDriver.portOpen = 0;
  SetBlockByte(kBlockAnsiEnabled, 1);
  SetBlockByte(kBlockColourEnabled, 1);
  SetBlockByte(kBlockModeReport, kModeReportSubstitute);
  SetBlockWord(kBlockInactivityTicks, 0);
  consoleHooks.carrierLost = 0;
  ResetConsoleOutput();  // lastAttribute FFh: the first attribute is always sent
  ResetRemoteKeyboard();

  consoleHooks.videoHookAt = m.AddHandler(VideoHook);
  consoleHooks.keyboardHookAt = m.AddHandler(KeyboardHook);
  consoleHooks.dosHookAt = m.AddHandler(DosHook);
  Hook(kVideoVector, kVideoSpare, consoleHooks.videoHookAt);
  Hook(kKeyboardVector, kKeyboardSpare, consoleHooks.keyboardHookAt);
  Hook(kDosVector, kDosSpare, consoleHooks.dosHookAt);

  consoleHooks.installedVideo = SavedVector(kVideoVector);
  consoleHooks.installedKeyboard = SavedVector(kKeyboardVector);
  consoleHooks.installedDos = SavedVector(kDosVector);
  consoleHooks.hooksInstalled = 1;
}

void RemoveConsoleHooks() {
  if (consoleHooks.hooksInstalled) ReleaseCallerScreen();
  SetSavedVector(kVideoVector, consoleHooks.installedVideo);
  SetSavedVector(kKeyboardVector, consoleHooks.installedKeyboard);
  SetSavedVector(kDosVector, consoleHooks.installedDos);
  Unhook(kDosVector, kDosSpare);
  Unhook(kKeyboardVector, kKeyboardSpare);
  Unhook(kVideoVector, kVideoSpare);
  consoleHooks.hooksInstalled = 0;
}

void SwapConsoleHooks() {
  if (!consoleHooks.hooksInstalled) return;
  Exchange(kVideoVector);
  Exchange(kKeyboardVector);
  Exchange(kDosVector);
}

void ConsoleHooksExit() {
  if (consoleHooks.hooksInstalled) RemoveConsoleHooks();
}

// --- the DOS hook ---

void DosHook(Regs& r) {
  platform::Machine& m = machine();
  m.Sti();
  if (r.ah() == kFindConsole) {
    r.ax = blockAddress.seg;
    r.bx = blockAddress.off;
    r.cx = ServiceSignature;
    return;
  }
  m.Call(consoleHooks.dosPassOn, r);
}

// --- carrier ---

void ConsoleCarrierCheck() {
  if (BlockByte(kBlockCarrierCheck) == 0 || portDriver.port == 0) return;
  if (CarrierDetect() == 0) RunCarrierAction();
}

void RunCarrierAction() {
  switch (BlockByte(kBlockCarrierAction)) {
    case kSetCarrierLost:
      consoleHooks.carrierLost = 1;
      break;
    case kRestartMachine:
      RestartMachine();
      break;
    default:
      break;
  }
}

}  // namespace comm
