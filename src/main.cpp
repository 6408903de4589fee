// Hands the command line and the machine to the program.
#include <csignal>
#include <cstdio>

#include "game/game_main.h"
#include "platform/machine.h"
#include "platform/settings.h"
#include "platform/local_screen.h"

int main(int argc, char** argv) {
  // A caller who hangs up on a pipe must end the call the usual way (the carrier is
  // gone), not kill the door in the middle of a write.
  std::signal(SIGPIPE, SIG_IGN);
  platform::Machine& m = platform::machine();
  std::string error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // A caller on standard input and output leaves the sysop's screen headless.
  platform::AttachLocalConsole(platform::StdioIsCallerLine());
  return m.Run([&] { game::RunProgram(argc, argv); });
}
