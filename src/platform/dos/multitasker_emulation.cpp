// The emulated multitasker: it answers the detection calls as the chosen multitasker
// would and takes its time-slice releases as real idling. With none chosen the machine
// is plain DOS: the calls fall through to DOS (or to nothing) and only int 28h idles.
//
// The hooks are installed once per Reset and look at the choice on every call, so a
// choice made later needs no rehooking under whatever the program hooked since.
#include "platform/dos/multitasker_emulation.h"

#include "platform/dos/dos.h"

namespace platform {

MultitaskerEmulation multitaskerEmulation;

namespace {

using Kind = EmulatedMultitasker;

Kind Chosen() { return multitaskerEmulation.kind; }

void Release(Machine& m) {
  ++multitaskerEmulation.releases;
  m.Idle();
}

// Interrupt 21h: DESQview's and DoubleDOS's calls, and the version OS/2 reports.
bool Dos(Machine& m, Regs& r) {
  switch (Chosen()) {
    case Kind::kDesqview:
      if (r.ax == 0x2B01 && r.cx == 0x4445 && r.dx == 0x5351) {  // AX=2B01h "DESQ"
        r.bx = 0x0228;  // version 2.40 ("DESQview present" is AL not FFh)
        r.al(0);
        return true;
      }
      return false;
    case Kind::kDoubleDos:
      switch (r.ah()) {
        case 0xE4:  // AH=E4h which partition: 1 visible, 2 invisible
          r.al(multitaskerEmulation.doubleDosPartition);
          return true;
        case 0xEA:  // AH=EAh task switching off
          multitaskerEmulation.taskSwitchingOff = true;
          return true;
        case 0xEB:  // AH=EBh task switching on
          multitaskerEmulation.taskSwitchingOff = false;
          return true;
        case 0xEE:  // AH=EEh give away AL ticks
          for (int i = 0; i < (r.al() ? r.al() : 1); ++i) Release(m);
          return true;
        default:
          return false;
      }
    case Kind::kOs2:
      if (r.ah() == 0x30) {  // AH=30h version: OS/2 2.x shows its DOS boxes 20.10
        r.ax = 0x0A14;
        r.bx = 0;
        r.cx = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// Interrupt 2Fh: the Windows installation checks and the release call.
bool Multiplex(Machine& m, Regs& r) {
  Kind k = Chosen();
  switch (r.ax) {
    case 0x1600:  // AX=1600h Windows enhanced mode: AL major, AH minor
      if (k != Kind::kWindowsEnhanced) return false;
      r.ax = 0x0A03;  // 3.10
      return true;
    case 0x4680:  // AX=4680h Windows real or standard mode: AX 0
      if (k != Kind::kWindows) return false;
      r.ax = 0;
      return true;
    case 0x1680:  // AX=1680h release the time slice: AL 0 when taken
      // Real and standard mode Windows do not time-slice DOS programs and leave the
      // call unanswered, as plain DOS does.
      if (k != Kind::kWindowsEnhanced && k != Kind::kOs2) return false;
      Release(m);
      r.al(0);
      return true;
    default:
      return false;
  }
}

}  // namespace

void SetMultitasker(EmulatedMultitasker kind) {
  multitaskerEmulation = MultitaskerEmulation{};
  multitaskerEmulation.kind = kind;
}

bool ParseMultitasker(const std::string& name, EmulatedMultitasker& kind) {
  static const std::pair<const char*, Kind> kNames[] = {
      {"none", Kind::kNone},
      {"desqview", Kind::kDesqview},
      {"doubledos", Kind::kDoubleDos},
      {"windows", Kind::kWindows},
      {"windows-enhanced", Kind::kWindowsEnhanced},
      {"os2", Kind::kOs2},
  };
  std::string lower;
  for (char c : name) lower += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
  for (auto& [text, k] : kNames)
    if (lower == text) {
      kind = k;
      return true;
    }
  return false;
}

void InstallMultitasker(Machine& m) {
  SetMultitasker(Kind::kNone);
  // Each hook passes on what it does not answer to the handler it replaced.
  FarPtr dos = m.GetVector(0x21);
  m.HookVector(0x21, [&m, dos](Regs& r) {
     if (!Dos(m, r)) m.Call(dos, r);
   }).Keep();
  FarPtr multiplex = m.GetVector(0x2F);
  m.HookVector(0x2F, [&m, multiplex](Regs& r) {
     if (!Multiplex(m, r)) m.Call(multiplex, r);
   }).Keep();
  FarPtr system = m.GetVector(0x15);
  m.HookVector(0x15, [&m, system](Regs& r) {
     if (Chosen() == Kind::kDesqview && r.ax == 0x1000)  // AX=1000h DESQview pause
       Release(m);
     else
       m.Call(system, r);
   }).Keep();
}

}  // namespace platform
