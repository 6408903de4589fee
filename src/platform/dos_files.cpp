// DOS file services on host files. (To be written.)
#include "platform/dos.h"

namespace platform {

bool DosFileCall(Machine&, Regs&) { return false; }
void DosCloseAll() {}
std::string HostPathOf(const std::string&) { return {}; }
void SetDriveRoot(char, const std::string&) {}

}  // namespace platform
