// The door's own units started on a fresh machine, as a door test finds them: the
// console, windows, mouse, multitasker, port service, console hooks, RIPscrip writer,
// the door, its timers, key input and prompt, and a day's time limit. No test
// framework here, so that the fuzz targets can use it too.
#pragma once
#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"
#include "ui/text_window.h"

namespace testsupport {

inline void StartDoorUnits() {
  platform::console::Start();
  ui::TextWindowStart();
  ui::LocalMouseStart();
  host::StartMultitasker();
  comm::InstallPortService();
  comm::StartConsoleHooks();
  rip::RipWriterInit();
  door::StartDoor();
  door::StartTimers();
  door::StartKeyInput();
  door::StartPrompt();
  door::timeLimit.Init(86400);
}

}  // namespace testsupport
