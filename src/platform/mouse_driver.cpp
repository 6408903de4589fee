// Interrupt 33h. (To be written.)
#include "platform/machine.h"

namespace platform {

void InstallMouseDriver(Machine&) {}

}  // namespace platform
