// TOKMA.HSC as the door finds it beside the program: whatever another node, an older
// version, a crash or a hand left there. The program starts (every unit, OpenDoor for
// a local call by "Score Keeper"), opens the file as the first grid does, inserts a win
// as CelebrateWin does and shows the three lists, each closed with a key.
//
// Input: byte 0: the win's level (1 + bits 0-1 modulo 3), bit 2 the host's date and
// time styles (bit 3 day first, bit 4 24-hour; a local call only), bit 5 a RIPscrip
// caller on the line instead of a local call, bit 6 an empty TOKMA.HSC when the rest is
// empty; bytes 1-4 the win's seconds (signed, least significant first); the rest is
// TOKMA.HSC (none when empty, unless bit 6).
//
// Checked: exit code 0 (also after "Error opening", the door's answer to a file that is
// not one of ours) or 2; TOKMA.HSC as before, or as the door opens it (created, or made
// whole when cut short) with this win inserted into its ranked list and nothing else
// changed (fuzz_support.h, CheckScoreFile); nothing written outside the 80 x 25 screen.
#include <deque>
#include <string>
#include <vector>

#include "comm/port_service.h"
#include "door/door.h"
#include "fuzz_support.h"
#include "game/game_main.h"
#include "game/high_scores.h"
#include "platform/bios/keyboard_bios.h"
#include "rip/rip_writer.h"

namespace {

// A RIPscrip caller who only looks: what the door sends is dropped.
class Viewer : public comm::PortBackEnd {
 public:
  uint8_t CarrierDetect() override { return 1; }
};
Viewer viewer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  uint8_t options = data[0];
  uint8_t level = uint8_t(1 + (options & 3) % 3);
  int32_t seconds = int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                            uint32_t(data[4]) << 24);
  std::optional<std::string> before;
  if (size > 5 || (options & 0x40))
    before = std::string(reinterpret_cast<const char*>(data + 5), size - 5);

  platform::Machine& m = fuzz::FreshMachine();
  fuzz::EmptyDrive();
  if (before) fuzz::WriteFile(fuzz::ScorePath(), *before);
  fuzz::FillScreenCanary(m);
  platform::keyboard::PushText("xxx");  // one key to close each list
  platform::keyboard::EndInput();

  char program[] = "glintfield", first[] = "Score", last[] = "Keeper";
  char* argv[] = {program, first, last};
  int code = m.Run([&] {
    game::StartUnits(3, argv);
    door::OpenDoor();
    door::DoorParams& p = door::doorParams;
    if ((options & 0x04) && !(options & 0x20)) {
      p.hostResident = true;
      game::hostDateStyle = {(options & 0x08) != 0, (options & 0x10) != 0};
    }
    if (options & 0x20) {
      comm::SetBackEnd(comm::InternalUart, &viewer);
      comm::OpenPort(1, 5, 0, 0);
      rip::RipSetOutput([](uint16_t n, const char* chars) {
        comm::WriteBlock(std::string_view(chars, n));
      });
      p.remote = true;
      p.ripMode = true;
      p.ripVersionMajor = 1;
      p.ripVersionMinor = 54;
    }
    files::InitRecordFile(game::highScoreFile, game::kHighScoreFileName, game::kHighScoreLists);
    files::OpenRecordFile(game::highScoreFile);
    game::HighScoreEntry entry;
    game::NewHighScoreEntry(entry);
    entry.seconds = seconds;
    game::InsertHighScore(entry, level);
    for (uint8_t list = 1; list <= game::kHighScoreLists; ++list) game::ShowHighScoresFor(list);
    files::CloseRecordFile(game::highScoreFile);
  });
  fuzz::Trace("exit code " + std::to_string(code) + ", place " +
              std::to_string(game::highScoreFile.lastInsertPosition));

  fuzz::Check(code == 0 || code == 2, "exit code " + std::to_string(code));
  fuzz::CheckScoreFile(before, fuzz::ReadFile(fuzz::ScorePath()), door::doorParams.userName);
  fuzz::CheckScreenCanary(m);

  comm::SetBackEnd(comm::InternalUart, nullptr);
  fuzz::StopMachine();
  return 0;
}
