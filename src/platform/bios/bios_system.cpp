// The system BIOS services on interrupt 15h that programs use: the timed wait.
#include "platform/core/machine.h"

namespace platform {

void InstallSystemBios(Machine& m) {
  m.HookVector(0x15, [&m](Regs& r) {
    switch (r.ah()) {
      case 0x86:  // AH=86h wait CX:DX microseconds
        m.Delay((int64_t(r.cx) << 16) | r.dx);
        r.carry = false;
        break;
      default:
        r.carry = true;  // not supported
        r.ah(0x86);
        break;
    }
  }).Keep();
}

}  // namespace platform
