// The machine's settings, read from GLINTFIELD_* environment variables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"

namespace platform {

// Applies the settings of the environment to the machine (clock, drives, multitasker,
// mouse driver, program path, DOS environment, devices). Returns an error text naming
// the variable and what is wrong with it, empty when all is well.
std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv);

// Machine settings given on the command line, for BBSes that cannot set environment
// variables per door: leading "--set NAME=VALUE" pairs (NAME a GLINTFIELD_ setting)
// become environment variables and are taken out of args, which keeps the program's own
// parameters. An error text for a pair that is not one.
std::string TakeCommandLineSettings(std::vector<std::string>& args);

// A setting put the caller's line on standard input and output.
bool StdioIsCallerLine();

// COM port n (1 to 4) has a UART from the settings or from PlugComPort.
bool ComPortPlugged(int n);

// A place a port opens at, as the program asks for it: a UART at a base address and
// IRQ, or a FOSSIL's or Digiboard driver's port (the number in DX).
struct PortPlace {
  enum Kind { kUart, kFossil, kDigiboard } kind = kUart;
  uint16_t base = 0;  // a UART's
  int irq = 0;
  uint16_t port = 0;  // a driver's
};
// What the settings plugged in at a place, for the program's messages about it.
struct PortPlug {
  std::string setting;  // the setting that puts a device there, whether set or not
  bool device = false;  // a device is there
  bool line = false;    // and something is plugged into it (a line other than none)
};
PortPlug PluggedAt(const PortPlace& place);
// The rlogin line plugged in at a place (a line with ",rlogin"), whose opening the
// program reads and answers; nullptr when the line there is none.
class RloginLine;
RloginLine* RloginLineAt(const PortPlace& place);

// The names of every machine setting, as the sysop's guide and the manual page list
// them; a name with a part in angle brackets is a family ("GLINTFIELD_DRIVE_<letter>")
// whose own step checks the rest of the name.
const std::vector<std::string>& SettingNames();
// For a GLINTFIELD_ name the machine does not know: a warning that names it and the
// nearest name it knows. Empty for a name it knows. The start writes one for each such
// name in the environment (where --set puts its names too) on standard error.
std::string UnknownSettingWarning(const std::string& name);
// Plugs a 16550A in at COM port n (1 to 4) bound to the line lineSpec names (as
// GLINTFIELD_COMn would), while the program runs: a drop file may name the caller's
// line. An error text when the port is taken or the line cannot be opened.
std::string PlugComPort(Machine& m, int n, const std::string& lineSpec);

}  // namespace platform
