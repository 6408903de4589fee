// Interrupt 10h. (To be written.)
#include "platform/machine.h"

namespace platform {

void InstallVideoBios(Machine&) {}

}  // namespace platform
