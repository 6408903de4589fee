// The sysop's keys at the local console while a caller is on, as door kits give them:
//   Alt-H  hang up on the caller (the call ends as a lost carrier ends it, exit code 1,
//          and the line is dropped);
//   Alt-U  give the caller 5 minutes; Alt-D  take 5 minutes (never below 1 minute left);
//   Alt-K  the caller's keyboard off, and on again (the sysop plays for the caller);
//   F1     the sysop's status row lists these keys for a few seconds.
// They never reach the game, and a caller cannot send them: a key counts as the sysop's
// only when GetKey took it from the BIOS keyboard buffer in the BIOS data area, where
// only keys typed at the console ever are (a caller's keys reach GetKey from the line,
// or through the console hooks, which make them up without the buffer). With no caller
// they do nothing.
//
// While a caller is on, the status row (row 25, out of the mirror to the caller) shows
// the caller's name, the remaining time, and whether the caller's keyboard is off.
#pragma once
#include <cstdint>

#include "door/key_input.h"
#include "door/timers.h"

namespace door {

// The keys, as GetKey returns them (128 + the scan code).
inline constexpr KeyCode kKeyAltH = 128 + 0x23;
inline constexpr KeyCode kKeyAltU = 128 + 0x16;
inline constexpr KeyCode kKeyAltD = 128 + 0x20;
inline constexpr KeyCode kKeyAltK = 128 + 0x25;
inline constexpr KeyCode kKeyF1 = 128 + 0x3B;

inline constexpr int32_t kSysopTimeStep = 5 * 60;  // seconds given or taken
inline constexpr int32_t kLeastTimeLeft = 60;      // what taking time always leaves
inline constexpr uint16_t kKeyListTicks = 91;      // about five seconds of the key list

struct SysopConsole {
  bool callerKeysOff = false;
  bool keyListShown = false;
  TickTimer keyList;  // how long the key list has been shown
};
extern SysopConsole sysopConsole;

void StartSysopConsole();

// Where the BIOS keyboard buffer starts taking keys, before GetKey waits for one.
uint16_t ConsoleKeysMark();
// After the wait: true when GetKey must not return key and waits again, because it was
// one of the sysop's keys (acted on) or a caller's key while the caller's keyboard is
// off. mark is ConsoleKeysMark() from before; timedOut: the wait ended without a key.
bool SysopConsoleTakes(KeyCode key, uint16_t mark, bool timedOut);

// The actions of the keys.
[[noreturn]] void HangUpOnCaller();
void ToggleCallerKeys();
void ShowSysopKeys();

// Rewrites the status row when it does not show what it should (a board drawn over
// it, a new remaining time, the key list's few seconds over). Cheap when it does.
void RefreshStatusRow();

}  // namespace door
