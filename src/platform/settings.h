// The machine's settings, read from GLINTFIELD_* environment variables.
#pragma once
#include <string>
#include <vector>

#include "platform/machine.h"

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
// Plugs a 16550A in at COM port n (1 to 4) bound to the line lineSpec names (as
// GLINTFIELD_COMn would), while the program runs: a drop file may name the caller's
// line. An error text when the port is taken or the line cannot be opened.
std::string PlugComPort(Machine& m, int n, const std::string& lineSpec);

}  // namespace platform
