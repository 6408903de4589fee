// The board's click report and the game loop's keys, without the rest of a call: a
// RIPscrip caller on port 1 (a back-end in memory), a grid laid and drawn, and the game
// loop's two steps, GetMove then ApplyMove, until the caller's bytes run out (then the
// caller hangs up). Much faster than a whole call (rip_call.cpp), so the report's
// parsing ("^K0123:0456", ^J for a mark) gets many more inputs.
//
// Input: byte 0 chooses the skill level (1 + byte 0 modulo 3); the rest is what the
// caller sends, all at once.
//
// Checked: every move GetMove gives has its square on the board (or is Esc); the
// board stays valid after every move (fuzz_support.h, CheckBoard); exit code 0 or 1.
#include <string>

#include "door/door.h"
#include "fuzz_support.h"
#include "game/game_main.h"
#include "game/minefield.h"
#include "rip/rip_writer.h"

namespace {

fuzz::QueuedCaller ripCaller;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  ripCaller = fuzz::QueuedCaller{};
  ripCaller.Send({data + 1, size - 1});

  platform::Machine& m = fuzz::FreshMachine();
  char program[] = "glintfield", first[] = "Click", last[] = "Caller";
  char* argv[] = {program, first, last};
  int code = m.Run([&] {
    game::StartUnits(3, argv);
    door::DoorParams& p = door::doorParams;
    p.userName = "Click Caller";
    p.remote = true;
    p.ripMode = true;
    p.ripVersionMajor = 1;
    p.ripVersionMinor = 54;
    door::timeLimit.Init(3600);
    comm::SetBackEnd(comm::InternalUart, &ripCaller);
    comm::OpenPort(1, 5, 0, 0);
    rip::RipSetOutput([](uint16_t n, const char* chars) {
      comm::WriteBlock(std::string_view(chars, n));
    });
    game::minefield.skillLevel = uint8_t(1 + data[0] % 3);
    game::NewGame(false);
    for (;;) {
      door::KeyCode key = game::GetMove();
      fuzz::CheckBoard();
      if (key == door::kKeyEsc) break;
      fuzz::Check(game::minefield.selectedX >= 0, "GetMove returned without a square or Esc");
      game::ApplyMove();
      fuzz::CheckBoard();
      if (game::IsWon()) break;
    }
  });
  fuzz::Check(code == 0 || code == 1, "exit code " + std::to_string(code));

  comm::SetBackEnd(comm::InternalUart, nullptr);
  fuzz::StopMachine();
  return 0;
}
