// The door's side of the Corvane BBS host's resident service: the same numbered
// operations as the door's own port service, on interrupt 7Eh, marked by the
// signature 0000:6376h in the interrupt 79h vector, with a service block that tells
// whether the host keeps its own console hooks.
#pragma once
#include <cstdint>
#include <string_view>

#include "host/service_interface.h"
#include "platform/core/memory.h"

namespace host {

// The interrupt 79h vector was 0000:6376h when the program started.
extern bool hostServicePresent;
// The host's service carries the caller (set by the door's start-up from the host's
// files and hostServicePresent).
extern bool hostPortActive;
// The host's service block, or nil.
extern platform::FarPtr hostBlock;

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

// Exchanges the live interrupt 10h and 16h vectors with the host block's saved ones;
// nothing when hostBlock is nil or the host keeps no hooks. Called in pairs.
void SwapHostConsoleHooks();

}  // namespace host
