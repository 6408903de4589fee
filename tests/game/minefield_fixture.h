// A game on a board the test lays itself, with a recording presentation: every
// presentation call, beep and RIPscrip sound lands in one log, in the order it happened,
// and nothing is drawn.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/timers.h"
#include "game/high_scores.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "support/machine_fixture.h"

namespace testsupport {

// A Novice board in mid-game: two wrong marks, two marked mines, and seven unmarked
// mines besides the one at (3, 2) that the tests set off.
inline const std::vector<std::string> kNoviceMarkedBoard = {
    "*x*M*...",  //
    "x.......",  //
    "...*....",  //
    "*......M",  //
    "........",  //
    "....*...",  //
    "........",  //
    "*.....*.",  //
};

class RulesTest : public MachineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The board in the letters of support/boards.h, for a grid in play: sets the level's
  // sizes and the mines-left counter from what it lays.
  void Lay(uint8_t level, const std::vector<std::string>& rows);
  // The board as Lay takes it.
  std::vector<std::string> Board() const;

  // One move through ApplyMove, as GetMove would select it.
  void Move(int16_t column, int16_t row, uint8_t action);
  void Uncover(int16_t column, int16_t row) { Move(column, row, game::kUncover); }
  void Mark(int16_t column, int16_t row) { Move(column, row, game::kMark); }

  // Turns RIPscrip mode on with a caller's version (the sounds go into the log).
  void RipCaller(uint8_t major, uint8_t minor);

  // The log so far (sounds still pending in the writer included), then forgotten.
  std::vector<std::string> TakeLog();
  // Only the entries that start with prefix.
  std::vector<std::string> TakeLog(const std::string& prefix);

  // Drive C: becomes a fresh directory of the test's own, holding the program's
  // directory, and the high-score file is opened there; TearDown closes it and
  // removes the directory.
  void OpenScoreDrive();
  std::filesystem::path scoreDrive;

  // Every character written to the local screen through the video BIOS, in order.
  const std::string& ScreenWrites() const { return screenWrites_; }

  std::vector<std::string> log;

 private:
  void DrainRip();
  std::string ripOut_;
  std::string screenWrites_;
  platform::Registration videoHook_;
  platform::FarPtr videoPrevious_{};
};

}  // namespace testsupport
