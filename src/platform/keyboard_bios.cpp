// Interrupt 16h. (To be written.)
#include "platform/machine.h"

namespace platform {

void InstallKeyboardBios(Machine&) {}

}  // namespace platform
