// Hands the command line and the machine to the program.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/rlogin_caller.h"
#include "game/game_main.h"
#include "game/score_report.h"
#include "platform/core/host_signals.h"
#include "platform/core/machine.h"
#include "platform/settings/settings.h"
#include "platform/terminal/local_screen.h"

int main(int argc, char** argv) {
  // A caller who hangs up on a pipe must end the call the usual way (the carrier is
  // gone), not kill the door in the middle of a write.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error = platform::TakeCommandLineSettings(args);
  // The high-score report reads a file and ends: no line, no screen, no signals.
  if (error.empty() && game::IsScoresCommand(args)) return game::PrintScores(args);
  platform::Machine& m = platform::machine();
  if (error.empty()) error = platform::ApplyEnvironmentSettings(m, argc, argv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // From here the BBS's hang-up, a stop and the sysop's interrupt end the run through
  // its exit steps.
  platform::HostSignals signals(m);
  // The door says so when it opens a port with nothing plugged in.
  door::pluggedAt = platform::PluggedAt;
  // and reads an rlogin caller's opening on a line set up for it.
  door::rloginLineAt = platform::RloginLineAt;
  // A caller on standard input and output leaves the sysop's screen headless.
  platform::AttachLocalConsole(platform::StdioIsCallerLine());
  // The program's own parameters, without the settings.
  std::vector<char*> params{argv[0]};
  for (std::string& a : args) params.push_back(a.data());
  params.push_back(nullptr);
  return m.Run([&] { game::RunProgram(int(params.size()) - 1, params.data()); });
}
