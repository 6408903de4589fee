// Whole games, the door in this process and the caller tool's player on a socket pair:
// games per minute, and bytes and line time per game at 2400 bits per second, for a
// RIPscrip caller and an ANSI caller side by side.
//
// Usage: bench_games [games per terminal] [level]
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "caller/call.h"
#include "game/game_main.h"
#include "platform/core/machine.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings.h"

namespace {

// Plays a scripted caller against the door over a Unix socket pair: the caller on a second thread,
// the door on the thread that calls m.Run. main does this once per terminal type, one after the
// other, since both runs use the same machine and environment variables. The player thread fills
// in the game figures and the calling thread only exitCode, so the join must come before the
// result is returned.
struct Figures {
  int games = 0, won = 0;
  double seconds = 0;
  size_t bytes = 0;
  int exitCode = -1;
};

Figures PlayAgainstTheDoor(caller::Call::Terminal terminal, int games, int level,
                           const std::filesystem::path& dir, char* program) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
  // Must precede ApplyEnvironmentSettings; the final 1 overwrites the value left by the previous
  // terminal's run.
  setenv("GLINTFIELD_COM1", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  setenv("GLINTFIELD_DRIVE_C", dir.c_str(), 1);
  platform::Machine& m = platform::machine();
  m.clock.SetReal();
  m.Reset();  // a fresh machine for each door
  char* settingsArgv[] = {program, nullptr};
  std::string error = platform::ApplyEnvironmentSettings(m, 1, settingsArgv);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(1);
  }
  platform::SetProgramEnvironment(m, m.environment, "C:\\GLINTFLD.EXE");

  Figures f;
  std::thread player([&] {
    caller::Call call(terminal, 11);
    call.Adopt(pair[1]);
    if (!call.Answer()) return;
    // Timing starts once the call is answered and stops before Quit, so games per minute leaves
    // out sign-on and hang-up.
    auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < games; ++n) {
      if (n > 0 && !call.NewGame()) break;
      caller::GameResult g = call.Play(level);
      // Counted before the finished check, so a game that breaks off still adds to the games and
      // bytes.
      ++f.games;
      f.won += g.won;
      f.bytes += g.bytes;
      if (!g.finished) break;
    }
    f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    call.Quit();
    call.ReadUntilQuiet(200);
  });
  char* doorArgv[] = {program, const_cast<char*>("-c1"), const_cast<char*>("-s38400"),
                      const_cast<char*>("-t60"), const_cast<char*>("Bench"), nullptr};
  f.exitCode = m.Run([&] { game::RunProgram(5, doorArgv); });
  // The player still uses f and pair[1] until it ends, so join before closing either descriptor.
  player.join();
  close(pair[0]);
  close(pair[1]);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int games = argc > 1 ? std::atoi(argv[1]) : 10;
  int level = argc > 2 ? std::atoi(argv[2]) : 1;
  // atoi gives 0 for text that is no number, which lands here too.
  if (games < 1) games = 10;
  if (level < 1 || level > 3) level = 1;
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("glint-bench-games-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::printf("%-9s %6s %5s %10s %14s %18s %s\n", "terminal", "games", "won", "games/min",
              "bytes/game", "s/game at 2400", "exit");
  for (auto [name, terminal] : {std::pair{"RIPscrip", caller::Call::Terminal::kRip},
                                std::pair{"ANSI", caller::Call::Terminal::kAnsi}}) {
    Figures f = PlayAgainstTheDoor(terminal, games, level, dir, argv[0]);
    // At ten bits a byte, 2400 bps carries 240 bytes a second: 12000 bytes per game print as 50.0
    // s.
    double perGame = f.games ? double(f.bytes) / f.games : 0;
    std::printf("%-9s %6d %5d %10.1f %14.0f %18.1f %d\n", name, f.games, f.won,
                f.seconds > 0 ? 60.0 * f.games / f.seconds : 0, perGame, perGame * 10 / 2400,
                f.exitCode);
  }
  fs::remove_all(dir);
  return 0;
}
