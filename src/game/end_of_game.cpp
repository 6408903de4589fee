// The two ends of a grid. Both run to the end without reading a key and leave the
// finished grid on the screen.
#include "game/end_of_game.h"

#include <string>

#include "door/door.h"
#include "door/key_input.h"
#include "game/game_log.h"
#include "game/high_scores.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "host/multitasker.h"
#include "rip/rip_writer.h"

namespace game {

void Explode(int16_t column, int16_t row) {
  Minefield& mf = minefield;
  mf.gameOver = true;
  mf.cells[column][row] = Exploded;
  DrawCell(column, row, kCopyIfRestyle);
  ShowStatus(true, "Blammo!");
  LogLoss();
  if (door::doorParams.ripMode) {
    if (door::RipVersionAtLeast153()) {
      rip::RipSoundPhaser();
    } else {
      rip::RipSoundMusic();
    }
  }

  // A beep before every fourth square revealed keeps the reveal audible without
  // filling the line with signals.
  uint16_t revealed = 0;
  for (int16_t r = 0; r < mf.height; ++r) {
    for (int16_t c = 0; c < mf.width; ++c) {
      CellState& cell = mf.cells[c][r];
      if (cell != Marked && cell != CoveredMine) continue;
      if (revealed % 4 == 0) door::Beep();
      ++revealed;
      if (cell == Marked) {
        cell = WrongMark;
        DrawCell(c, r, kCopyIfRestyle);
      } else {
        cell = RevealedMine;
        DrawCell(c, r, kCopyAlways);
      }
    }
  }

  if (door::doorParams.ripMode && door::RipVersionAtLeast153()) {
    rip::RipSoundAlarm();
  } else {
    for (int i = 0; i < 5; ++i) door::Beep();
  }
  rip::RipFlush();
}

void CelebrateWin() {
  Minefield& mf = minefield;
  mf.gameClock.Stop();
  HighScoreEntry entry;
  NewHighScoreEntry(entry);
  entry.seconds = mf.gameClock.Elapsed();

  ShowStatus(true, "We have a winner!!!");
  if (door::doorParams.ripMode) {
    for (int i = 0; i < 3; ++i) rip::RipSoundMusic();
    rip::RipFlush();
  } else {
    for (int i = 0; i < 3; ++i) door::Beep();
  }
  // Let the sounds reach the caller and play before the time appears.
  door::RemoteDrainOutput();
  host::WaitTicks(18);

  ShowStatus(true, "You took " + std::to_string(entry.seconds) + " seconds");
  rip::RipFlush();
  uint8_t place = InsertHighScore(entry, mf.skillLevel);
  LogWin(entry.seconds, place);
  if (place >= 1) ShowHighScores();
}

}  // namespace game
