// Calls the door as a RIPscrip terminal or a plain ANSI one and plays whole games with a
// solver that reads the board from the door's own output; reports each game's result,
// its seconds, the bytes received and the time each move took.
//
//   caller [--rip | --ansi] [--level 1|2|3] [--games N] [--seed N] [--moves]
//          [--rlogin NAME] (--connect HOST:PORT | --run PROGRAM [DOOR PARAMETERS...])
//
// --rlogin NAME calls as a door network's rlogin client: it sends the rlogin opening
// with NAME as the server user name ("[AB]Jane") and expects the door's NUL answer (a
// door on an rlogin line: GLINTFIELD_COM1=listen:PORT,rlogin, or fd:3,rlogin with --run).
//
// --run starts the door itself with the caller on a socket pair (descriptor 3, as
// GLINTFIELD_COM1=fd:3) and reports the door's exit code; --connect calls a door that
// listens (GLINTFIELD_COM1=listen:PORT). Exit code 0 when every game came to its end
// (and a door it started ended with 0). A door that closes the connection before the
// caller has quit ends the call at once, with a line that says so and exit code 1.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "caller/call.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: caller [--rip | --ansi] [--level 1|2|3] [--games N] [--seed N] [--moves]\n"
               "              [--rlogin NAME] (--connect HOST:PORT | --run PROGRAM [DOOR PARAMETERS...])\n");
  std::exit(2);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  caller::Call::Terminal terminal = caller::Call::Terminal::kRip;
  int level = 1, games = 1;
  uint32_t seed = 1;
  bool showMoves = false;
  std::string connect, rlogin;
  bool rloginGiven = false;
  std::vector<std::string> run;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--rip") {
      terminal = caller::Call::Terminal::kRip;
    } else if (a == "--ansi") {
      terminal = caller::Call::Terminal::kAnsi;
    } else if (a == "--level") {
      level = std::atoi(value().c_str());
    } else if (a == "--games") {
      games = std::atoi(value().c_str());
    } else if (a == "--seed") {
      seed = uint32_t(std::strtoul(value().c_str(), nullptr, 10));
    } else if (a == "--moves") {
      showMoves = true;
    } else if (a == "--rlogin") {
      rlogin = value();
      rloginGiven = true;
    } else if (a == "--connect") {
      connect = value();
    } else if (a == "--run") {
      run.assign(argv + i + 1, argv + argc);
      break;
    } else {
      Usage();
    }
  }
  if (level < 1 || level > 3 || games < 1 || (connect.empty() == run.empty())) Usage();

  caller::Call call(terminal, seed);
  std::string error;
  bool connected;
  if (!connect.empty()) {
    size_t colon = connect.rfind(':');
    if (colon == std::string::npos) Usage();
    connected = call.Connect(connect.substr(0, colon), connect.substr(colon + 1), error);
  } else {
    std::vector<std::string> env;
    if (rloginGiven && !std::getenv("GLINTFIELD_COM1")) env.push_back("GLINTFIELD_COM1=fd:3,rlogin");
    connected = call.Run(run, env, error);
  }
  if (connected && rloginGiven) connected = call.Rlogin(rlogin, error);
  if (!connected || !call.Answer()) {
    if (error.empty())
      error = call.LineClosed() ? "the door closed the connection before it asked for a level"
                                : "the door did not ask for a level";
    std::fprintf(stderr, "caller: %s\n", error.c_str());
    return 1;
  }
  int won = 0, finished = 0;
  for (int n = 1; n <= games; ++n) {
    if (n > 1 && !call.NewGame()) break;
    caller::GameResult g = call.Play(level);
    finished += g.finished;
    won += g.won;
    double max = g.moveMilliseconds.empty()
                     ? 0
                     : *std::max_element(g.moveMilliseconds.begin(), g.moveMilliseconds.end());
    std::printf("game %d: %s", n,
                g.won        ? "won"
                : g.finished ? "lost"
                : call.LineClosed() ? "unfinished, the door closed the connection"
                                    : "unfinished");
    if (g.doorSeconds >= 0) std::printf(" in %d seconds", g.doorSeconds);
    std::printf(", %.2f s, %zu moves (median %.2f ms, max %.2f ms), %zu bytes (%.1f s at 2400 bps)\n",
                g.wallSeconds, g.moveMilliseconds.size(), Median(g.moveMilliseconds), max,
                g.bytes, double(g.bytes) * 10 / 2400);
    if (showMoves) {
      std::printf("  moves (ms):");
      for (double ms : g.moveMilliseconds) std::printf(" %.2f", ms);
      std::printf("\n");
    }
    if (!g.finished) break;
  }
  std::printf("won %d of %d games\n", won, games);
  int code = finished == games ? 0 : 1;
  bool quit = !call.LineClosed() && call.Quit();
  if (!quit && call.LineClosed()) {
    std::fprintf(stderr, "caller: the door closed the connection before the caller quit\n");
    code = 1;
  }
  if (!run.empty() && (quit || call.LineClosed())) {
    int doorCode = call.WaitForDoor();
    std::printf("door's exit code %d\n", doorCode);
    if (doorCode != 0) code = 1;
  }
  return code;
}
