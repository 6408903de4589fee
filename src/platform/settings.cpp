// Each setting is one step that reads its variables and sets up its part of the
// machine; a step returns an error text, and the first error stops the start-up. The
// clock comes first, since setting it resets the machine.
#include "platform/settings.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_service.h"
#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"
#include "platform/mouse_driver.h"
#include "platform/multitasker_emulation.h"
#include "platform/uart.h"

extern char** environ;

namespace platform {

namespace {

struct Context {
  Machine& m;
  int argc;
  char** argv;
};

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// GLINTFIELD_TIME (an ISO date and time) and GLINTFIELD_TIMESCALE (a positive factor).
std::string ApplyClock(Context& c) {
  const char* time = std::getenv("GLINTFIELD_TIME");
  const char* scale = std::getenv("GLINTFIELD_TIMESCALE");
  if (!time && !scale) return {};
  int64_t start = -1;
  if (time && !ParseIsoDateTime(time, start))
    return "GLINTFIELD_TIME is not a date and time like 1995-02-28T23:59:00: " + Quoted(time);
  double s = 1.0;
  if (scale) {
    char* end = nullptr;
    s = std::strtod(scale, &end);
    if (end == scale || *end != 0 || !std::isfinite(s) || s <= 0 || s > 1e6)
      return "GLINTFIELD_TIMESCALE is not a positive number: " + Quoted(scale);
  }
  c.m.clock.SetReal(s, start);
  c.m.Reset();
  return {};
}

// GLINTFIELD_DRIVE_<letter>: the host directory of a DOS drive.
std::string ApplyDrives(Context&) {
  const char kPrefix[] = "GLINTFIELD_DRIVE_";
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, kPrefix, sizeof kPrefix - 1) != 0) continue;
    std::string entry = *e;
    size_t eq = entry.find('=');
    std::string name = entry.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : entry.substr(eq + 1);
    std::string letter = name.substr(sizeof kPrefix - 1);
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
      return name + " does not name a drive: use GLINTFIELD_DRIVE_A to GLINTFIELD_DRIVE_Z";
    char resolved[PATH_MAX];
    struct stat st;
    if (value.empty() || !realpath(value.c_str(), resolved) || stat(resolved, &st) != 0 ||
        !S_ISDIR(st.st_mode))
      return name + " is not a directory: " + Quoted(value.c_str());
    SetDriveRoot(letter[0], resolved);
  }
  ChooseDefaultDirectory();
  return {};
}

// GLINTFIELD_MULTITASKER: which multitasker the machine answers as.
std::string ApplyMultitasker(Context&) {
  const char* name = std::getenv("GLINTFIELD_MULTITASKER");
  if (!name) return {};
  EmulatedMultitasker kind;
  if (!ParseMultitasker(name, kind))
    return "GLINTFIELD_MULTITASKER must be none, desqview, doubledos, windows, "
           "windows-enhanced or os2, not " +
           Quoted(name);
  SetMultitasker(kind);
  return {};
}

// GLINTFIELD_MOUSE: "terminal" (the default) gives the machine a mouse driver when the
// terminal reports a mouse; "none" leaves the driver out, so that the sysop plays with
// the keyboard cursor and the terminal keeps its mouse for selecting text.
std::string ApplyMouse(Context&) {
  const char* value = std::getenv("GLINTFIELD_MOUSE");
  if (!value) return {};
  if (strcasecmp(value, "terminal") == 0) return {};
  if (strcasecmp(value, "none") == 0) {
    mouse::LeaveOutDriver();
    return {};
  }
  return "GLINTFIELD_MOUSE must be terminal or none, not " + Quoted(value);
}

// The DOS environment is the host's; the program's own path is the DOS path of this
// executable, on the drive that holds it (a free drive is mapped to its directory
// when none does).
std::string ApplyProgram(Context& c) {
  std::vector<std::pair<std::string, std::string>> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
  }
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string host;
  if (n > 0) {
    host.assign(exe, size_t(n));
  } else if (c.argc > 0 && realpath(c.argv[0], exe)) {
    host = exe;
  }
  std::string path = c.m.programPath;
  if (!host.empty()) {
    std::string dos = DosPathOf(host);
    if (dos.empty()) {
      size_t slash = host.rfind('/');
      std::string dir = host.substr(0, slash == 0 ? 1 : slash);
      for (char d = 'D'; d <= 'Z' && dos.empty(); ++d)
        if (DriveRoot(d).empty()) {
          SetDriveRoot(d, dir);
          dos = DosPathOf(host);
        }
    }
    if (!dos.empty()) path = dos;
  }
  SetProgramEnvironment(c.m, std::move(env), path);
  return {};
}

// The serial devices the settings plugged in, and their lines; they live as long as
// the program.
struct Devices {
  std::vector<std::unique_ptr<Line>> lines;
  std::vector<std::unique_ptr<Uart>> uarts;
  std::unique_ptr<HostService> host;
  std::vector<Registration> callerLines;  // while one is held, the caller plays on
  bool stdioIsCallerLine = false;
};
Devices& devices() {
  static Devices* d = new Devices;  // never destroyed: the exit chain may outlive statics
  return *d;
}

// Opens the line a setting names and has the machine's exit send what is still
// buffered for the caller (after the door has closed its port) and let go of it.
Line* AttachLine(Context& c, const std::string& name, const std::string& spec,
                 std::string& error) {
  std::string why;
  std::unique_ptr<Line> line = OpenLine(c.m, spec, why);
  if (!line) {
    error = name + ": " + why;
    return nullptr;
  }
  if (IsStdioLine(spec)) devices().stdioIsCallerLine = true;
  // A caller on a line plays on when the sysop's piped keys run out.
  if (line->Describe() != "nothing") devices().callerLines.push_back(c.m.AttachCallerLine());
  if (auto* fd = dynamic_cast<FdLine*>(line.get())) c.m.AddExitStep([fd] { fd->Finish(); });
  devices().lines.push_back(std::move(line));
  return devices().lines.back().get();
}

// GLINTFIELD_COM1..4 (a 16550A at the COM port's standard address and IRQ) and
// GLINTFIELD_UART_<hex base>_<irq> (one anywhere else), each bound to a line.
std::string ApplySerialPorts(Context& c) {
  struct Port {
    std::string name;
    uint16_t base;
    int irq;
  };
  std::vector<Port> ports;
  static const Port kComPorts[] = {{"GLINTFIELD_COM1", 0x3F8, 4},
                                   {"GLINTFIELD_COM2", 0x2F8, 3},
                                   {"GLINTFIELD_COM3", 0x3E8, 4},
                                   {"GLINTFIELD_COM4", 0x2E8, 3}};
  for (const Port& p : kComPorts)
    if (std::getenv(p.name.c_str())) ports.push_back(p);
  const char kUartPrefix[] = "GLINTFIELD_UART_";
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, kUartPrefix, sizeof kUartPrefix - 1) != 0) continue;
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    std::string rest = name.substr(sizeof kUartPrefix - 1);
    size_t underscore = rest.find('_');
    char* end = nullptr;
    unsigned long base = 0, irq = 99;
    if (underscore != std::string::npos) {
      std::string hex = rest.substr(0, underscore), dec = rest.substr(underscore + 1);
      base = std::strtoul(hex.c_str(), &end, 16);
      bool hexOk = !hex.empty() && hex.size() <= 4 && *end == 0;
      irq = std::strtoul(dec.c_str(), &end, 10);
      if (!hexOk || dec.empty() || dec.size() > 2 || *end != 0) irq = 99;
    }
    if (irq > 15 || base == 0 || base > 0xFFF8)
      return name + " must be GLINTFIELD_UART_<hex base>_<irq 0 to 15>, e.g. "
                    "GLINTFIELD_UART_2A0_5";
    ports.push_back({name, uint16_t(base), int(irq)});
  }
  for (const Port& p : ports) {
    std::string error;
    Line* line = AttachLine(c, p.name, std::getenv(p.name.c_str()), error);
    if (!line) return error;
    devices().uarts.push_back(std::make_unique<Uart>(c.m, p.base, p.irq, line));
  }
  return {};
}

// GLINTFIELD_HOST: the Corvane BBS host's resident service is loaded, carrying a
// caller on LINE; "none" loads it without a caller, as on the sysop's own node.
std::string ApplyHost(Context& c) {
  const char* spec = std::getenv("GLINTFIELD_HOST");
  if (!spec) return {};
  Line* line = nullptr;
  if (std::strcmp(spec, "none") != 0) {
    std::string error;
    line = AttachLine(c, "GLINTFIELD_HOST", spec, error);
    if (!line) return error;
  }
  devices().host = std::make_unique<HostService>(c.m, line);
  return {};
}

using Step = std::string (*)(Context&);
// In this order; add new settings here.
// In this order; add new settings here. The serial ports come last: a listening line
// waits for its caller.
const Step kSteps[] = {ApplyClock,   ApplyDrives,     ApplyMultitasker,
                       ApplyMouse,   ApplyProgram,    ApplySerialPorts,
                       ApplyHost};

}  // namespace

bool StdioIsCallerLine() { return devices().stdioIsCallerLine; }

std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv) {
  Context c{m, argc, argv};
  for (Step step : kSteps) {
    std::string error = step(c);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace platform
