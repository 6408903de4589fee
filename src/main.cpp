// Hands the command line and the machine to the program.
#include <cstdio>

#include "game/game_main.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/local_screen.h"

int main(int argc, char** argv) {
  platform::Machine& m = platform::machine();
  std::string error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // The caller's line never runs over standard input yet, so the keyboard may read it.
  platform::AttachLocalConsole(false);
  return m.Run([&] { game::RunProgram(argc, argv); });
}
