#include "door/key_input.h"

#include <cctype>
#include <string>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/call_log.h"
#include "door/door.h"
#include "door/sysop_console.h"
#include "door/timers.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"

namespace door {

bool keyFromMouse = false;
ui::MouseClick lastClick;
ui::HotRegionList* activeHotRegions = nullptr;
bool localMouseActive = false;
bool keyTimedOut = false;

namespace {

constexpr uint8_t kBel = 7;
constexpr uint16_t kTicksPerMinute = 60 * 18;  // the door's round figure, 1,080

// The scan code of an extended key whose 0 ReadOneKey has already returned.
bool scanPending = false;
uint8_t pendingScan = 0;

bool callerLeaving = false;  // CallerLeaves

bool LocalKeyWaiting() {
  if (scanPending) return true;
  platform::Regs r;
  r.ah(0x01);  // keystroke status: ZF clear when a key waits
  platform::machine().Int(0x16, r);
  return !r.zero;
}

uint8_t ReadLocalKey() {
  if (scanPending) {
    scanPending = false;
    return pendingScan;
  }
  platform::Regs r;
  r.ah(0x00);  // read keystroke: AL character (0 for an extended key), AH scan code
  platform::machine().Int(0x16, r);
  if (r.al() == 0) {
    // An extended key comes as 0 now and its scan code on the next read. (Function 00h
    // gives the grey keys of an enhanced keyboard as 0 too; a character E0h is a
    // character, a caller's among them.)
    scanPending = true;
    pendingScan = r.ah();
    return 0;
  }
  return r.al();
}

bool CarrierPresent() {
  if (doorParams.hostResident) return host::HostCarrierDetect();
  return comm::CarrierDetect();
}

uint8_t UpperCase(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

// The remaining time on the caller's display and on the sysop's status row.
void RefreshDisplays() {
  timeLimit.Refresh();
  RefreshStatusRow();
}

}  // namespace

// --- remote I/O dispatch ---

bool RemoteCharReady() {
  if (doorParams.hostResident) return host::HostCharReady();
  return comm::CharReady();
}

uint8_t RemoteReadChar() {
  if (doorParams.hostResident) return host::HostReadChar();
  return comm::ReadChar();
}

void RemoteSendChar(uint8_t c) {
  if (doorParams.hostResident) {
    host::HostSendChar(c);
  } else {
    comm::SendChar(c);
  }
}

void RemoteDrainOutput() {
  if (doorParams.hostResident) {
    host::HostDrainOutput();
  } else {
    comm::DrainOutput();
  }
}

bool RemoteCarrierDetect() { return CarrierPresent(); }

void CarrierWatch() {
  if (!doorParams.remote) return;
  // Output the caller takes none of holds the door no longer than the inactivity limit,
  // whatever it waits for (the host's service sees to its own output).
  if (!doorParams.hostResident) comm::WatchFarEnd();
  if (doorParams.noCarrierCheck) return;
  // The caller's carrier is gone: end now, without a word; the exit steps put back
  // the port and the vectors.
  // Once the caller has chosen to leave, a hang-up no longer changes how the call ended.
  if (CarrierPresent()) return;
  NoteCallEnd(callerLeaving ? "the caller left and hung up" : "the caller's carrier was lost");
  platform::machine().Terminate(callerLeaving ? 0 : 1);
}

void OutputStalled() {
  std::string took = "took no output for " + std::to_string(doorParams.inactivityMinutes) +
                     (doorParams.inactivityMinutes == 1 ? " minute" : " minutes");
  NoteCallEnd(callerLeaving ? "the caller left and " + took : "the caller " + took);
  platform::machine().Terminate(callerLeaving ? 0 : 1);
}

void CallerLeaves() { callerLeaving = true; }

// --- keys ---

uint8_t ReadOneKey() {
  if (LocalKeyWaiting()) return ReadLocalKey();
  if (RemoteCharReady()) return RemoteReadChar();
  keyTimedOut = true;
  return kKeyEsc;  // an expired limit or the inactivity time-out
}

bool KeyArrivesWithin(uint16_t ticks) {
  TickTimer wait;
  wait.Start(ticks);
  for (;;) {
    if (LocalKeyWaiting() || RemoteCharReady()) return true;
    if (wait.Expired()) return false;
    CarrierWatch();
    host::ReleaseTimeSlice();
  }
}

// The wait for one key, whoever gives it.
static KeyCode WaitForKey() {
  if (localMouseActive) ui::MouseShow();
  keyFromMouse = false;
  RefreshDisplays();

  TickTimer inactivity;
  inactivity.Start(uint16_t(doorParams.inactivityMinutes * kTicksPerMinute));  // 16 bits

  bool clicked = false;
  for (;;) {
    if (ui::MouseClickPending()) {
      clicked = true;
      break;
    }
    if (LocalKeyWaiting() || RemoteCharReady() || timeLimit.Expired()) break;
    if (doorParams.inactivityMinutes != 0 && inactivity.Expired()) break;
    CarrierWatch();
    host::ReleaseTimeSlice();
    RefreshDisplays();
  }
  CarrierWatch();

  KeyCode result;
  uint16_t lookup;
  if (clicked) {
    ui::TakeMouseClick(lastClick);
    lookup = activeHotRegions ? ui::FindHotRegion(*activeHotRegions, lastClick) : 0;
    keyFromMouse = true;
    result = 0;
  } else {
    result = ReadOneKey();
    if (result == 0) result = KeyCode(ReadOneKey() + 128);  // modulo 256
    // Reading an escape sequence waits for its rest: a carrier that went meanwhile
    // ends the call here, not with the sequence's Esc taken as a key.
    CarrierWatch();
    lookup = UpperCase(result);
  }
  if (localMouseActive) ui::MouseHide();

  // A hot region's key, clicked or typed in either case, answers with the region's text.
  if (lookup >= 1 && lookup <= 127 && activeHotRegions &&
      ui::HasHotRegion(*activeHotRegions, lookup)) {
    std::string text = ui::HotRegionText(*activeHotRegions, lookup);
    if (!text.empty()) {
      result = KeyCode(text[0]);
      keyFromMouse = false;
    }
  }
  return result;
}

KeyCode GetKey() {
  for (;;) {
    uint16_t consoleMark = ConsoleKeysMark();
    keyTimedOut = false;
    KeyCode key = WaitForKey();
    // The sysop's keys, and a caller's while the sysop has the caller's keyboard off.
    if (!SysopConsoleTakes(key, consoleMark, keyTimedOut)) return key;
  }
}

// --- signals, mouse, hooks ---

void Beep() {
  if (doorParams.ripMode) {
    rip::RipSoundBlip();
    rip::RipFlush();
  } else if (doorParams.remote) {
    RemoteSendChar(kBel);
  } else {
    platform::console::WriteChar(kBel);
  }
}

void EnableLocalMouse(bool on) {
  localMouseActive = on && ui::mousePresent && !doorParams.remote;
  if (!activeHotRegions) activeHotRegions = new ui::HotRegionList();
  ui::ClearHotRegions(*activeHotRegions);
}

void ToggleHostConsoleHooks() {
  if (doorParams.ripMode && doorParams.hostResident && doorParams.remote) {
    host::SwapHostConsoleHooks();
  }
}

void SwapConsoleHooks() { comm::SwapConsoleHooks(); }

void StartKeyInput() {
  keyFromMouse = false;
  lastClick = ui::MouseClick{};
  delete activeHotRegions;
  activeHotRegions = nullptr;
  localMouseActive = false;
  scanPending = false;
  pendingScan = 0;
  keyTimedOut = false;
  callerLeaving = false;
  StartSysopConsole();
}

}  // namespace door
