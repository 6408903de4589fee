// Each setting is one step that reads its variables and sets up its part of the
// machine; a step returns an error text, and the first error stops the start-up. The
// clock comes first, since setting it resets the machine.
#include "platform/settings/settings.h"

#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/devices/digiboard_driver.h"
#include "platform/dos/dos.h"
#include "platform/devices/fossil_driver.h"
#include "platform/devices/host_service.h"
#include "platform/line/answering_line.h"
#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"
#include "platform/line/rlogin.h"
#include "platform/devices/mouse_driver.h"
#include "platform/dos/multitasker_emulation.h"
#include "platform/devices/serial_driver.h"
#include "platform/devices/uart.h"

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

// Where a device was plugged in, by which setting, and its line: for the program's
// messages about a port with nothing there.
struct Plug {
  PortPlace place;
  std::string setting;
  Line* line;
};

// The serial devices the settings plugged in, and their lines; they live as long as
// the program.
struct Devices {
  uint32_t generation = 0;  // the machine's; a reset unplugs everything
  std::vector<std::unique_ptr<Line>> lines;
  std::vector<Plug> plugs;
  std::vector<std::unique_ptr<Uart>> uarts;
  std::unique_ptr<Interrupt14Ports> interrupt14;  // made with the first driver
  std::vector<std::unique_ptr<SerialDriver>> serialDrivers;
  std::unique_ptr<HostService> host;
  std::vector<Registration> callerLines;  // while one is held, the caller plays on
  bool stdioIsCallerLine = false;
};
Devices& devices() {
  static Devices* d = new Devices;  // never destroyed: the exit chain may outlive statics
  if (d->generation != machine().Generation()) {
    d->uarts.clear();
    d->serialDrivers.clear();
    d->interrupt14.reset();
    d->host.reset();
    d->callerLines.clear();
    d->plugs.clear();
    d->lines.clear();
    d->stdioIsCallerLine = false;
    d->generation = machine().Generation();
  }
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
  // A caller on a line plays on when the sysop's piped keys run out. (A line whose
  // caller comes later counts once the caller is in.)
  Line* bare = line.get();
  if (auto* rlogin = dynamic_cast<RloginLine*>(bare)) bare = &rlogin->Inner();
  if (line->Describe() != "nothing" && !dynamic_cast<AnsweringLine*>(bare))
    devices().callerLines.push_back(c.m.AttachCallerLine());
  c.m.AddExitStep([l = line.get()] { l->Finish(); });
  devices().lines.push_back(std::move(line));
  return devices().lines.back().get();
}

// The standard COM ports' addresses and IRQs.
const struct {
  uint16_t base;
  int irq;
} kComPorts[] = {{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}};

// GLINTFIELD_COM1..4 (a 16550A at the COM port's standard address and IRQ) and
// GLINTFIELD_UART_<hex base>_<irq> (one anywhere else), each bound to a line.
std::string ApplySerialPorts(Context& c) {
  struct Port {
    std::string name;
    uint16_t base;
    int irq;
  };
  std::vector<Port> ports;
  for (int n = 1; n <= 4; ++n) {
    std::string name = "GLINTFIELD_COM" + std::to_string(n);
    if (std::getenv(name.c_str())) ports.push_back({name, kComPorts[n - 1].base, kComPorts[n - 1].irq});
  }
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
    devices().plugs.push_back({{PortPlace::kUart, p.base, p.irq, 0}, p.name, line});
  }
  return {};
}

// GLINTFIELD_FOSSIL<n> and GLINTFIELD_DIGI<n>: a FOSSIL or Digiboard driver on interrupt
// 14h for the port the door opens with -f<n> or -d<n>, bound to a line. A FOSSIL counts
// its ports from 0 (-f1 asks for port 0 in DX), a Digiboard driver from 1 (-d1 asks for
// port 1), so FOSSIL<n+1> and DIGI<n> would answer the same calls: that is refused.
std::string ApplySerialDrivers(Context& c) {
  struct Driver {
    std::string name;
    bool fossil;
    uint16_t port;  // in DX
  };
  const std::string kFossil = "GLINTFIELD_FOSSIL", kDigi = "GLINTFIELD_DIGI";
  std::vector<Driver> drivers;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool fossil = name.starts_with(kFossil);
    if (!fossil && !name.starts_with(kDigi)) continue;
    std::string digits = name.substr((fossil ? kFossil : kDigi).size());
    bool ok = !digits.empty() && digits.size() <= 3 && digits[0] != '0' &&
              std::all_of(digits.begin(), digits.end(),
                          [](char d) { return d >= '0' && d <= '9'; });
    int n = ok ? std::stoi(digits) : 0;
    if (n < 1 || n > 255)
      return name + " must be " + (fossil ? kFossil : kDigi) +
             "<n> with n from 1 to 255, the number the door is given with " +
             (fossil ? "-f<n>" : "-d<n>");
    drivers.push_back({name, fossil, uint16_t(fossil ? n - 1 : n)});
  }
  std::sort(drivers.begin(), drivers.end(),
            [](const Driver& a, const Driver& b) { return a.name < b.name; });
  for (size_t i = 0; i < drivers.size(); ++i)
    for (size_t j = i + 1; j < drivers.size(); ++j)
      if (drivers[i].port == drivers[j].port)
        return drivers[i].name + " and " + drivers[j].name +
               " would both answer interrupt 14h for port " + std::to_string(drivers[i].port) +
               " (a FOSSIL counts from 0, a Digiboard from 1)";
  for (const Driver& d : drivers) {
    std::string error;
    Line* line = AttachLine(c, d.name, std::getenv(d.name.c_str()), error);
    if (!line) return error;
    std::unique_ptr<Interrupt14Ports>& ports = devices().interrupt14;
    if (!ports || !ports->Hooked()) ports = std::make_unique<Interrupt14Ports>(c.m);
    std::unique_ptr<SerialDriver> driver;
    if (d.fossil) {
      driver = std::make_unique<FossilDriver>(c.m, line);
    } else {
      driver = std::make_unique<DigiboardDriver>(c.m, line);
    }
    ports->Bind(d.port, driver.get());
    devices().serialDrivers.push_back(std::move(driver));
    PortPlace place{d.fossil ? PortPlace::kFossil : PortPlace::kDigiboard, 0, 0, d.port};
    devices().plugs.push_back({place, d.name, line});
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
    // The host's service hands the caller's bytes to the door as they come; it has no
    // part that would read an opening.
    if (dynamic_cast<RloginLine*>(line))
      return "GLINTFIELD_HOST: rlogin is for a COM port's, a FOSSIL's or a Digiboard's line";
  }
  devices().host = std::make_unique<HostService>(c.m, line);
  return {};
}

using Step = std::string (*)(Context&);
// In this order; a new setting gets a step here and its name in SettingNames.
const Step kSteps[] = {ApplyClock,   ApplyDrives,     ApplyMultitasker,
                       ApplyMouse,   ApplyProgram,    ApplySerialPorts,
                       ApplySerialDrivers, ApplyHost};

// The edits (a letter put in, taken out or changed) that make a into b, or into the
// start of b when b is a family's prefix (the rest of the name is the family's part).
size_t EditDistance(std::string_view a, std::string_view b, bool prefixOfB) {
  std::vector<size_t> row(a.size() + 1);
  for (size_t i = 0; i <= a.size(); ++i) row[i] = i;
  size_t best = prefixOfB ? row[a.size()] : 0;
  for (size_t j = 1; j <= b.size(); ++j) {
    size_t diagonal = row[0];
    row[0] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
      size_t above = row[i];
      row[i] = std::min({row[i] + 1, row[i - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
    if (prefixOfB) best = std::min(best, row[a.size()]);
  }
  return prefixOfB ? best : row[a.size()];
}

// Writes a warning for each GLINTFIELD_ name in the environment that is no setting.
void WarnOfUnknownNames() {
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string warning = UnknownSettingWarning(entry.substr(0, entry.find('=')));
    if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  }
}

}  // namespace

const std::vector<std::string>& SettingNames() {
  static const std::vector<std::string> kNames = {
      "GLINTFIELD_COM1",        "GLINTFIELD_COM2",         "GLINTFIELD_COM3",
      "GLINTFIELD_COM4",        "GLINTFIELD_UART_<hex>_<irq>", "GLINTFIELD_FOSSIL<n>",
      "GLINTFIELD_DIGI<n>",     "GLINTFIELD_HOST",         "GLINTFIELD_DRIVE_<letter>",
      "GLINTFIELD_MULTITASKER", "GLINTFIELD_TIME",         "GLINTFIELD_TIMESCALE",
      "GLINTFIELD_MOUSE",       "GLINTFIELD_SCREEN_DUMP",
      "GLINTFIELD_LOG",  // read by the door's call log, not by the machine
      "GLINTFIELD_RLOGIN_TAGS",  // read by the door when an rlogin caller comes in
  };
  return kNames;
}

std::string UnknownSettingWarning(const std::string& name) {
  constexpr std::string_view kPrefix = "GLINTFIELD_";
  if (!name.starts_with(kPrefix)) return {};
  const std::string* nearest = nullptr;
  size_t nearestDistance = SIZE_MAX;
  for (const std::string& known : SettingNames()) {
    size_t bracket = known.find('<');
    bool family = bracket != std::string::npos;
    std::string_view stem = std::string_view(known).substr(0, bracket);
    if (family ? name.starts_with(stem) : name == known) return {};
    size_t distance = EditDistance(stem, name, family);
    if (distance < nearestDistance) {
      nearest = &known;
      nearestDistance = distance;
    }
  }
  return "Warning: " + name + " is no machine setting and is ignored (did you mean " +
         *nearest + "?)";
}

std::string TakeCommandLineSettings(std::vector<std::string>& args) {
  constexpr std::string_view kPrefix = "GLINTFIELD_";
  size_t i = 0;
  while (i < args.size() && args[i] == "--set") {
    if (i + 1 >= args.size()) return "--set needs NAME=VALUE";
    const std::string& pair = args[i + 1];
    size_t eq = pair.find('=');
    std::string name = pair.substr(0, eq);
    if (eq == std::string::npos || name.size() <= kPrefix.size() || name.rfind(kPrefix, 0) != 0)
      return "--set takes a machine setting GLINTFIELD_NAME=VALUE, not \"" + pair + "\"";
    setenv(name.c_str(), pair.c_str() + eq + 1, 1);
    i += 2;
  }
  args.erase(args.begin(), args.begin() + std::ptrdiff_t(i));
  return {};
}

bool StdioIsCallerLine() { return devices().stdioIsCallerLine; }

bool ComPortPlugged(int n) {
  if (n < 1 || n > 4) return false;
  return PluggedAt({PortPlace::kUart, kComPorts[n - 1].base, kComPorts[n - 1].irq, 0}).device;
}

namespace {

// What the settings plugged in at a place; nullptr when nothing is there.
const Plug* FindPlug(const PortPlace& place) {
  for (const Plug& p : devices().plugs) {
    bool same = p.place.kind == place.kind &&
                (place.kind == PortPlace::kUart ? p.place.base == place.base
                                                : p.place.port == place.port);
    if (same) return &p;
  }
  return nullptr;
}

}  // namespace

PortPlug PluggedAt(const PortPlace& place) {
  PortPlug plug;
  if (const Plug* found = FindPlug(place)) {
    const Plug& p = *found;
    plug.setting = p.setting;
    plug.device = true;
    plug.line = p.line->Describe() != "nothing";
    return plug;
  }
  switch (place.kind) {
    case PortPlace::kUart: {
      for (int n = 1; n <= 4; ++n)
        if (kComPorts[n - 1].base == place.base && kComPorts[n - 1].irq == place.irq)
          plug.setting = "GLINTFIELD_COM" + std::to_string(n);
      if (plug.setting.empty()) {
        char name[40];
        std::snprintf(name, sizeof name, "GLINTFIELD_UART_%X_%d", place.base, place.irq);
        plug.setting = name;
      }
      break;
    }
    case PortPlace::kFossil: plug.setting = "GLINTFIELD_FOSSIL" + std::to_string(place.port + 1); break;
    case PortPlace::kDigiboard: plug.setting = "GLINTFIELD_DIGI" + std::to_string(place.port); break;
  }
  return plug;
}

RloginLine* RloginLineAt(const PortPlace& place) {
  const Plug* p = FindPlug(place);
  return p ? dynamic_cast<RloginLine*>(p->line) : nullptr;
}

std::string PlugComPort(Machine& m, int n, const std::string& lineSpec) {
  if (n < 1 || n > 4) return "there is no COM" + std::to_string(n);
  if (ComPortPlugged(n)) return "COM" + std::to_string(n) + " is already plugged in";
  Context c{m, 0, nullptr};
  std::string error;
  Line* line = AttachLine(c, "COM" + std::to_string(n), lineSpec, error);
  if (!line) return error;
  devices().uarts.push_back(
      std::make_unique<Uart>(m, kComPorts[n - 1].base, kComPorts[n - 1].irq, line));
  devices().plugs.push_back({{PortPlace::kUart, kComPorts[n - 1].base, kComPorts[n - 1].irq, 0},
                             "GLINTFIELD_COM" + std::to_string(n), line});
  return {};
}

std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv) {
  WarnOfUnknownNames();
  Context c{m, argc, argv};
  for (Step step : kSteps) {
    std::string error = step(c);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace platform
