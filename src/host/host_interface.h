// The door's side of the Corvane BBS host's resident service: the same numbered
// operations as the door's own port service, on interrupt 7Eh, marked by the
// signature 0000:6376h in the interrupt 79h vector, with a service block that tells
// whether the host keeps its own console hooks.
//
// Also the one place that writes a line which ends the program: on the local screen,
// and on standard error too when no terminal shows that screen (a door started by a
// BBS often runs with nobody watching; the BBS's log then still gets the reason).
#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/memory.h"

namespace host {

// The interrupt 79h vector was 0000:6376h when the program started.
extern bool hostServicePresent;
// The host's service carries the caller (set by the door's start-up from the host's
// files and hostServicePresent).
extern bool hostPortActive;
// The host's service block, or nil.
extern platform::FarPtr hostBlock;

// Offsets in a service block that the door uses.
inline constexpr uint16_t kBlockHooksActive = 10;      // hostHooksActive, a byte
inline constexpr uint16_t kBlockSavedVectors = 19;     // 128 far pointers (offset, segment)
inline constexpr uint16_t kBlockSize = 531;

// The unit's start, before the port service is installed: notes whether the host's
// service is there, clears hostPortActive and registers an exit step that clears it.
void DetectHostService();

// Calls to the host's service through interrupt 7Eh; byte results come in BL.
uint8_t HostCarrierDetect();  // only while hostPortActive; else 1 without a call
uint8_t HostCharReady();      // only while hostPortActive; else 0 without a call
uint8_t HostReadChar();
void HostSendChar(uint8_t c);
void HostDrainOutput();  // only while hostPortActive
void HostConfigurePort(uint16_t port, uint16_t base, uint16_t irq, uint16_t kind,
                       uint16_t devicePort);  // only while hostServicePresent
void HostWriteBlock(platform::FarPtr chars, uint16_t count);
void HostWriteBlock(std::string_view chars);  // copied to machine memory, then as above
platform::FarPtr GetHostServiceBlock();       // nil unless hostServicePresent and signed

// Gives interrupts 7Eh and 79h back to the host: the port service's exit step runs
// now and will not restore the vectors again at the end.
void HandOverToHost();
// Exchanges the live interrupt 10h and 16h vectors with the host block's saved ones;
// nothing when hostBlock is nil or the host keeps no hooks. Called in pairs.
void SwapHostConsoleHooks();

// Writes a line that ends the program (usage text, "ERROR: " lines, file errors,
// "FOSSIL Not Loaded") on the local screen, and to standard error as well when no
// terminal is attached. Any unit may call it.
void ReportFatalLine(std::string_view line);

// A scratch block in machine memory for handing C++ text to a service by far
// pointer; valid until the next call (and reallocated after a machine reset).
platform::FarPtr ScratchBlock(uint16_t bytes);
// Copies bytes to machine memory at a far pointer (the offset wraps within its segment).
void CopyToMachine(platform::FarPtr at, std::string_view bytes);
// Hands C++ text to a service that reads machine memory: in pieces of at most 1024
// bytes, each copied to the scratch block and passed to write.
void WriteThroughScratch(std::string_view chars,
                         const std::function<void(platform::FarPtr, uint16_t)>& write);

}  // namespace host
