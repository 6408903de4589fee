// Hands the command line and the machine to the program.
#include <cstdio>

#include "platform/machine.h"
#include "platform/settings.h"

int main(int argc, char** argv) {
  platform::Machine& m = platform::machine();
  std::string error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return m.Run([] {});
}
