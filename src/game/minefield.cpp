// The rules of one grid. Everything that shows a change goes through the
// presentation's operations; the high-score file is opened by the first grid.
#include "game/minefield.h"

#include "door/door.h"
#include "door/key_input.h"
#include "files/record_file.h"
#include "game/end_of_game.h"
#include "game/high_scores.h"
#include "game/presentation.h"
#include "rip/rip_writer.h"

namespace game {

Minefield minefield;

namespace {

constexpr SkillPreset kPresets[] = {
    {"Novice", 8, 8, 10, 25, 15, 20},
    {"Intermediate", 16, 16, 40, 25, 15, 20},
    {"Expert", 32, 16, 99, 14, 12, 15},
};

bool OnBoard(int16_t column, int16_t row) {
  return column >= 0 && column < minefield.width && row >= 0 && row < minefield.height;
}

CellState& CellAt(int16_t column, int16_t row) { return minefield.cells[column][row]; }

// A mark or an unmark of the chosen square: new state, counter change, redraw.
void SetMarked(int16_t column, int16_t row, CellState state, int16_t counterChange) {
  CellAt(column, row) = state;
  minefield.minesLeft = int16_t(minefield.minesLeft + counterChange);
  DrawCell(column, row, kCopyIfRestyle);
}

}  // namespace

const SkillPreset& SkillPresetOf(uint8_t level) {
  if (level < Novice || level > Expert) return kPresets[0];
  return kPresets[level - 1];
}

void StartMinefield() { minefield = Minefield{}; }

void NewGame(bool openHighScores) {
  Minefield& mf = minefield;
  if (openHighScores) {
    files::InitRecordFile(highScoreFile, kHighScoreFileName, kHighScoreLists);
    files::OpenRecordFile(highScoreFile);
  }
  door::EnableLocalMouse(true);
  mf.keyboardCursor = !(door::localMouseActive || door::doorParams.ripMode);
  mf.cursorX = 0;
  mf.cursorY = 0;
  // The clock reads 0 and stands still until the first move starts it.
  mf.gameClock.Init();
  mf.gameClock.Stop();

  ApplySkillPreset();
  PlaceMines();
  mf.gameOver = false;
  DrawScreen();
  ShowGameState(true);
}

void ApplySkillPreset() {
  Minefield& mf = minefield;
  const SkillPreset& preset = SkillPresetOf(mf.skillLevel);
  mf.width = preset.width;
  mf.height = preset.height;
  mf.mineCount = preset.mineCount;
  presentation.cellWidth = preset.cellWidth;
  presentation.cellHeight = preset.cellHeight;
  presentation.boardMargin = preset.boardMargin;
  // The squares of the new size have no style sent yet.
  presentation.currentLook = kNoLook;
}

void PlaceMines() {
  Minefield& mf = minefield;
  for (int16_t column = 0; column < mf.width; ++column) {
    for (int16_t row = 0; row < mf.height; ++row) CellAt(column, row) = Covered;
  }
  // Mines go down before the first move, so the first square uncovered may be one.
  for (uint16_t mine = 0; mine < mf.mineCount; ++mine) {
    int16_t column;
    int16_t row;
    do {
      column = int16_t(door::Random(mf.width));
      row = int16_t(door::Random(mf.height));
    } while (CellAt(column, row) != Covered);
    CellAt(column, row) = CoveredMine;
  }
  mf.minesLeft = int16_t(mf.mineCount);
}

void ApplyMove() {
  Minefield& mf = minefield;
  if (!mf.gameClock.running) mf.gameClock.Init();
  // The cursor highlight comes off the text mirror while the square changes.
  MoveCursor(0, 0);
  ActOnCell(mf.selectedX, mf.selectedY, true);
  MoveCursor(0, 0);
  ShowMinesLeft();
}

void ActOnCell(int16_t column, int16_t row, bool direct) {
  Minefield& mf = minefield;
  if (mf.gameOver) return;
  // A selection off the board (it cannot come from GetMove) changes nothing.
  if (!OnBoard(column, row)) return;
  CellState& cell = CellAt(column, row);
  switch (cell) {
    case Covered:
      if (mf.markAction == kUncover) {
        cell = CountAdjacentMines(column, row);
        DrawCell(column, row, kCopyIfRestyle);
        if (cell == 0) UncoverNeighbours(column, row);
      } else {
        SetMarked(column, row, Marked, -1);
      }
      break;
    case CoveredMine:
      if (mf.markAction == kUncover) {
        Explode(column, row);
      } else {
        SetMarked(column, row, MarkedMine, -1);
      }
      break;
    case MarkedMine:
      // Enter or a left click on a mark takes it away, just as Space does.
      if (direct) SetMarked(column, row, CoveredMine, +1);
      break;
    case Marked:
      if (direct) SetMarked(column, row, Covered, +1);
      break;
    case Exploded:
    case RevealedMine:
    case WrongMark:
      break;
    default:  // an uncovered number 0 to 8
      if (!direct) break;
      if (mf.markAction == kUncover && CountAdjacentMarks(column, row) == cell) {
        UncoverNeighbours(column, row);  // clear around
      } else {
        door::Beep();
      }
      break;
  }
  rip::RipFlush();
  if (mf.markAction == kMark) mf.markAction = kUncover;
}

void UncoverNeighbours(int16_t column, int16_t row) {
  // Depth-first: an empty square reached here opens its own neighbours before the loop
  // goes on. The depth is bounded by the squares of the board.
  for (int16_t r = int16_t(row - 1); r <= row + 1; ++r) {
    for (int16_t c = int16_t(column - 1); c <= column + 1; ++c) {
      if ((c == column && r == row) || !OnBoard(c, r)) continue;
      ActOnCell(c, r, false);
    }
  }
}

uint8_t CountAdjacentMines(int16_t column, int16_t row) {
  uint8_t count = 0;
  for (int16_t r = int16_t(row - 1); r <= row + 1; ++r) {
    for (int16_t c = int16_t(column - 1); c <= column + 1; ++c) {
      if (!OnBoard(c, r)) continue;
      CellState s = CellAt(c, r);
      if (s == MarkedMine || s == CoveredMine) ++count;
    }
  }
  return count;
}

uint8_t CountAdjacentMarks(int16_t column, int16_t row) {
  uint8_t count = 0;
  for (int16_t r = int16_t(row - 1); r <= row + 1; ++r) {
    for (int16_t c = int16_t(column - 1); c <= column + 1; ++c) {
      if ((c == column && r == row) || !OnBoard(c, r)) continue;
      CellState s = CellAt(c, r);
      if (s == Marked || s == MarkedMine) ++count;
    }
  }
  return count;
}

bool IsWon() {
  const Minefield& mf = minefield;
  if (mf.minesLeft != 0) return false;
  for (int16_t column = 0; column < mf.width; ++column) {
    for (int16_t row = 0; row < mf.height; ++row) {
      CellState s = mf.cells[column][row];
      if (!IsUncovered(s) && s != MarkedMine) return false;
    }
  }
  return true;
}

}  // namespace game
