// Interrupt 21h (DOS services), 28h (DOS idle) and 2Fh (multiplex: the idle call).
#include "platform/dos/dos.h"

#include <algorithm>

namespace platform {

namespace {

// The program's segment prefix and its environment block.
constexpr uint32_t kPspEnvironment = 0x2C;
constexpr uint32_t kPspCommandTail = 0x80;  // also the starting DTA
constexpr uint32_t kEnvironmentMax = 0x8000;  // DOS's limit on an environment

struct ProgramBlocks {
  uint16_t psp = 0;
  uint16_t environment = 0;
  uint32_t environmentSize = 0;  // bytes the current block holds
};
ProgramBlocks program;

// The environment block: "NAME=VALUE" strings, an empty string, the word 0001h and
// the program's path. Strings that would pass DOS's 32 KiB limit are left out.
std::vector<uint8_t> EnvironmentBytes(Machine& m) {
  std::vector<uint8_t> b;
  uint32_t room = kEnvironmentMax - 3 - uint32_t(m.programPath.size()) - 1;
  for (auto& [name, value] : m.environment) {
    std::string s = name + "=" + value;
    if (name.empty() || s.find('\0') != std::string::npos || b.size() + s.size() + 1 > room)
      continue;
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  }
  b.push_back(0);
  b.push_back(1);
  b.push_back(0);
  // The whole path: a program that cannot use a path too long for its calls must see
  // that, not a shorter path that names another directory.
  const std::string& path = m.programPath;
  b.insert(b.end(), path.begin(), path.end());
  b.push_back(0);
  return b;
}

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

uint16_t ProgramPsp() { return program.psp; }

void UpdateProgramEnvironment(Machine& m) {
  std::vector<uint8_t> bytes = EnvironmentBytes(m);
  // The block is rewritten in place while it fits; a larger one takes new memory.
  if (program.environment == 0 || bytes.size() > program.environmentSize) {
    uint32_t size = std::max<uint32_t>(uint32_t(bytes.size()), 1024);
    program.environment = m.AllocData(size).seg;
    program.environmentSize = size;
  }
  uint32_t at = FarPtr{program.environment, 0}.Linear();
  bytes.resize(program.environmentSize, 0);  // the rest of the block cleared
  m.mem.WriteBlock(at, bytes.data(), program.environmentSize);
  m.mem.Write16(FarPtr{program.psp, kPspEnvironment}.Linear(), program.environment);
}

void SetProgramEnvironment(Machine& m,
                           std::vector<std::pair<std::string, std::string>> environment,
                           std::string programPath) {
  m.environment = std::move(environment);
  m.programPath = std::move(programPath);
  UpdateProgramEnvironment(m);
}

namespace {

void MakeProgramBlocks(Machine& m) {
  program = ProgramBlocks{};
  program.psp = m.AllocData(256).seg;
  uint32_t psp = FarPtr{program.psp, 0}.Linear();
  m.mem.Write8(psp, 0xCD);  // INT 20h, as every PSP begins
  m.mem.Write8(psp + 1, 0x20);
  m.mem.Write16(psp + 2, 0xA000);  // first segment past the program's memory
  m.mem.Write8(psp + kPspCommandTail, 0);
  m.mem.Write8(psp + kPspCommandTail + 1, 0x0D);
  UpdateProgramEnvironment(m);
}

}  // namespace

void InstallDos(Machine& m) {
  MakeProgramBlocks(m);
  StartDosFiles(FarPtr{program.psp, uint16_t(kPspCommandTail)});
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
      case 0x51:  // AH=51h the PSP segment in BX
      case 0x62:  // AH=62h the PSP segment in BX
        r.bx = program.psp;
        break;
      default:
        r.al(0);  // functions DOS does not know answer AL = 0
        break;
    }
  }).Keep();

  m.HookVector(0x28, [&m](Regs&) {  // DOS idle
    m.Idle();
  }).Keep();
}

}  // namespace platform
