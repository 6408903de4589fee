// Interrupt 21h (DOS services), 28h (DOS idle) and 2Fh (multiplex: the idle call).
#include "platform/dos.h"

namespace platform {

namespace {

void SetDate(Machine& m, Regs& r) {
  int year = r.cx, month = r.dh(), day = r.dl();
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 ||
      day > kDays[month - 1] || (month == 2 && day == 29 && !leap)) {
    r.al(0xFF);
    return;
  }
  m.SetDosDate({year, month, day});
  r.al(0);
}

void GetTime(Machine& m, Regs& r) {
  m.UpdateClock();
  int64_t us = m.clock.Now() % kUsPerDay;
  int64_t secs = us / kUsPerSecond;
  r.ch(uint8_t(secs / 3600));
  r.cl(uint8_t(secs / 60 % 60));
  r.dh(uint8_t(secs % 60));
  r.dl(uint8_t(us % kUsPerSecond / 10000));
}

}  // namespace

void InstallDos(Machine& m) {
  m.HookVector(0x21, [&m](Regs& r) {
    if (DosFileCall(m, r)) return;
    switch (r.ah()) {
      case 0x25:  // AH=25h set interrupt vector AL to DS:DX
        m.SetVector(r.al(), {r.ds, r.dx});
        break;
      case 0x35: {  // AH=35h get interrupt vector AL into ES:BX
        FarPtr v = m.GetVector(r.al());
        r.es = v.seg;
        r.bx = v.off;
        break;
      }
      case 0x2A: {  // AH=2Ah get date: CX year, DH month, DL day, AL day of week
        CivilDate d = m.DosDate();
        r.cx = uint16_t(d.year);
        r.dh(uint8_t(d.month));
        r.dl(uint8_t(d.day));
        r.al(uint8_t(DayOfWeek(DaysFromCivil(d))));
        break;
      }
      case 0x2B:  // AH=2Bh set date (the machine's date only)
        SetDate(m, r);
        break;
      case 0x2C:  // AH=2Ch get time: CH hour, CL minute, DH second, DL hundredths
        GetTime(m, r);
        break;
      case 0x2D:  // AH=2Dh set time
        if (r.ch() > 23 || r.cl() > 59 || r.dh() > 59 || r.dl() > 99) {
          r.al(0xFF);
        } else {
          m.SetDosTime(r.ch(), r.cl(), r.dh(), r.dl());
          r.al(0);
        }
        break;
      case 0x30:  // AH=30h DOS version: AL major, AH minor
        r.ax = m.dosVersion;
        r.bx = 0;
        r.cx = 0;
        break;
      case 0x4C:  // AH=4Ch terminate with return code AL
        m.Terminate(r.al());
      default:
        break;  // functions nobody handles do nothing
    }
  }).Keep();

  m.HookVector(0x28, [&m](Regs&) {  // DOS idle
    m.Idle();
  }).Keep();
}

}  // namespace platform
