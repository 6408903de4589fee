// The emulated multitasker's answers to detection and release calls. (To be written.)
#include "platform/machine.h"

namespace platform {

void InstallMultitasker(Machine&) {}

}  // namespace platform
