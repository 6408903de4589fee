// The machine's settings, read from GLINTFIELD_* environment variables.
#pragma once
#include <string>

#include "platform/machine.h"

namespace platform {

// Applies the settings of the environment to the machine (clock, drives, program
// path, DOS environment, devices). Returns an error text, empty when all is well.
std::string ApplyEnvironmentSettings(Machine& m, int argc, char** argv);

}  // namespace platform
