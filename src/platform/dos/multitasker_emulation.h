// The multitasker the machine answers as (DESQview, DoubleDOS, Windows, OS/2): their
// detection calls and time-slice releases on interrupts 15h, 21h and 2Fh.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

enum class EmulatedMultitasker { kNone, kDesqview, kDoubleDos, kWindows, kWindowsEnhanced, kOs2 };

struct MultitaskerEmulation {
  EmulatedMultitasker kind = EmulatedMultitasker::kNone;
  uint8_t doubleDosPartition = 1;  // DoubleDOS's answer to E4h: 1 visible, 2 invisible
  bool taskSwitchingOff = false;   // DoubleDOS function EAh turned it off, EBh back on
  uint32_t releases = 0;           // release calls taken (15h 1000h, EEh, 2Fh 1680h)
};
extern MultitaskerEmulation multitaskerEmulation;

// Chooses the multitasker the machine answers as, until the next Reset (which goes
// back to none).
void SetMultitasker(EmulatedMultitasker kind);
// "none", "desqview", "doubledos", "windows", "windows-enhanced", "os2"
// (case-insensitive); false for anything else.
bool ParseMultitasker(const std::string& name, EmulatedMultitasker& kind);

}  // namespace platform
