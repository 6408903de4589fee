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
#include "platform/mouse_driver.h"
#include "platform/multitasker_emulation.h"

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

using Step = std::string (*)(Context&);
// In this order; add new settings here.
const Step kSteps[] = {ApplyClock, ApplyDrives, ApplyMultitasker, ApplyMouse, ApplyProgram};

}  // namespace

std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv) {
  Context c{m, argc, argv};
  for (Step step : kSteps) {
    std::string error = step(c);
    if (!error.empty()) return error;
  }
  return {};
}

}  // namespace platform
