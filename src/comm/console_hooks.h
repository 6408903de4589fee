// The shared console for a caller whose terminal does not speak RIPscrip: the video
// hook on interrupt 10h (the local screen copied to the caller as ANSI), the keyboard
// hook on interrupt 16h (the caller's characters as keys) and the DOS hook on interrupt
// 21h (function C7h finds the console). Each previous vector moves to a spare interrupt
// (7Ah, 7Ch, 7Dh), where the hooks and other programs still reach it.
//
// The ServiceBlock describes this console to other programs: a 531-byte record in
// machine memory that they read and write through its address (GetServiceBlock of the
// port service, or interrupt 21h function C7h while the hooks are in). The Corvane BBS
// host keeps a block of the same layout.
#pragma once
#include <cstdint>

#include "host/service_interface.h"
#include "platform/core/memory.h"
#include "platform/core/regs.h"

namespace comm {

// --- the ServiceBlock: offsets and widths ---

inline constexpr uint16_t kBlockSignature = 0;  // 7 bytes: a length byte, then up to 6 characters
inline constexpr uint16_t kSignatureBytes = 7;
inline constexpr uint16_t kBlockCarrierCheck = 7;      // byte: non-zero, the hooks watch the carrier
inline constexpr uint16_t kBlockReserved8 = 8;         // byte: written 0, never read
inline constexpr uint16_t kBlockCarrierAction = 9;     // byte: a CarrierAction
inline constexpr uint16_t kBlockHostHooksActive = host::kBlockHooksActive;  // 10, byte
inline constexpr uint16_t kBlockAnsiEnabled = 11;      // byte: output uses ANSI sequences
inline constexpr uint16_t kBlockColourEnabled = 12;    // byte: colour (mode 3), not mono (mode 7)
inline constexpr uint16_t kBlockReserved13 = 13;       // byte: never read
inline constexpr uint16_t kBlockLastAttribute = 14;    // byte: attribute last sent to the caller
inline constexpr uint16_t kBlockModeReport = 15;       // byte: 2, mode queries answer 3 or 7
inline constexpr uint16_t kBlockInactivityTicks = 16;  // word: limit on a key wait; 0 none
inline constexpr uint16_t kBlockLastKeyLocal = 18;     // byte: 1 the last key was the sysop's
inline constexpr uint16_t kBlockSavedVectors = host::kBlockSavedVectors;  // 19: 128 far pointers
inline constexpr uint16_t kServiceBlockSize = host::kBlockSize;           // 531
static_assert(kBlockHostHooksActive == 10 && kBlockSavedVectors == 19 &&
              kServiceBlockSize == kBlockSavedVectors + 128 * 4);

inline constexpr const char* kConsoleSignature = "CVBBS";

// What carrier loss (and the keyboard hook's inactivity limit) does.
enum CarrierAction : uint8_t {
  kSetCarrierLost = 1,
  kRestartMachine = 2,  // any other value: nothing
};

inline constexpr uint8_t kModeReportSubstitute = 2;  // modeReport: answer 3 or 7

// The hooked interrupts and where their previous vectors go.
inline constexpr uint8_t kVideoVector = 0x10;
inline constexpr uint8_t kKeyboardVector = 0x16;
inline constexpr uint8_t kDosVector = 0x21;
inline constexpr uint8_t kVideoSpare = 0x7A;
inline constexpr uint8_t kKeyboardSpare = 0x7C;
inline constexpr uint8_t kDosSpare = 0x7D;
// Interrupt 21h function (AH) that answers with the block's address while hooked.
inline constexpr uint8_t kFindConsole = 0xC7;

// The block's address (the unit start places it; nil before).
platform::FarPtr ServiceBlockAddress();
uint8_t BlockByte(uint16_t offset);
void SetBlockByte(uint16_t offset, uint8_t value);
uint16_t BlockWord(uint16_t offset);
void SetBlockWord(uint16_t offset, uint16_t value);
// savedVectors[n], n 00h to 7Fh.
platform::FarPtr SavedVector(uint8_t n);
void SetSavedVector(uint8_t n, platform::FarPtr vector);

// --- the hooks' own state ---

struct ConsoleHooks {
  uint8_t hooksInstalled = 0;
  uint8_t carrierLost = 0;  // a carrier or inactivity action set it
  // savedVectors of 10h, 16h and 21h as installation left them: removal puts these
  // back even while SwapConsoleHooks has the hooks out.
  platform::FarPtr installedVideo, installedKeyboard, installedDos;
  platform::FarPtr dosPassOn;  // the previous interrupt 21h handler
  // Where the three hooks' code lives (placed at installation).
  platform::FarPtr videoHookAt, keyboardHookAt, dosHookAt;
};
extern ConsoleHooks consoleHooks;

// The unit's start, at program start: the block placed and signed ("CVBBS"), its
// console fields and saved vectors cleared, the port service and the DOS hook pointed
// at it, portOpen cleared, no hooks, and the exit step registered.
void StartConsoleHooks();
// Puts the three hooks in and sets the console state to its start (ANSI, colour, the
// first attribute always sent). Once per run: a second call does nothing.
void InstallConsoleHooks();
// Puts the previous vectors back; a nil saved entry leaves its vector as it is.
void RemoveConsoleHooks();
// While installed: exchanges the live vectors of 10h, 16h and 21h with their saved
// entries. In pairs, around drawing that the caller must not see.
void SwapConsoleHooks();
// The exit step: removes the hooks if they are in.
void ConsoleHooksExit();

// The interrupt 21h hook: function C7h answers AX:BX = the block, CX = 6376h; every
// other call goes on to the previous handler as it came.
void DosHook(platform::Regs& r);

// The carrier check the video and keyboard hooks share: with carrierCheck set, a port
// open and its carrier gone, runs the carrierAction.
void ConsoleCarrierCheck();
// carrierAction: 1 sets carrierLost; 2 restarts the machine; others nothing.
void RunCarrierAction();

}  // namespace comm
