// The machine's settings, read from GLINTFIELD_* environment variables.
#pragma once
#include <string>

#include "platform/machine.h"

namespace platform {

// Applies the settings of the environment to the machine (clock, drives, multitasker,
// mouse driver, program path, DOS environment, devices). Returns an error text naming
// the variable and what is wrong with it, empty when all is well.
std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv);

// A setting put the caller's line on standard input and output.
bool StdioIsCallerLine();

}  // namespace platform
