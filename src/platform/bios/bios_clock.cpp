// Interrupt 1Ah: the BIOS time-of-day service.
#include "platform/core/machine.h"

namespace platform {

void InstallClockBios(Machine& m) {
  m.HookVector(0x1A, [&m](Regs& r) {
    switch (r.ah()) {
      case 0x00: {  // AH=00h read tick count: CX:DX ticks, AL midnight flag (cleared)
        uint32_t t = m.Ticks();
        r.cx = t >> 16;
        r.dx = t & 0xFFFF;
        r.al(m.mem.Read8(kBdaMidnightFlag));
        m.mem.Write8(kBdaMidnightFlag, 0);
        break;
      }
      case 0x01: {  // AH=01h set tick count from CX:DX
        uint32_t want = (uint32_t(r.cx) << 16) | r.dx;
        int64_t cur = m.Ticks();
        m.clock.Shift((int64_t(want) - cur) * kUsPerDay / kTicksPerDay);
        m.UpdateClock();
        m.mem.Write8(kBdaMidnightFlag, 0);
        break;
      }
      default:
        break;
    }
  }).Keep();
}

}  // namespace platform
