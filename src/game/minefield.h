// The game's state and rules: the skill presets, the encoding of a square, laying a new
// grid, and what one move does to the board (uncover, flood uncover, mark, unmark,
// clear around, explosion), the mines-left counter, the game clock and the win test.
//
// The rules never draw: they change squares and counters and call the presentation's
// named operations (game/presentation.h) to show what changed.
#pragma once
#include <cstdint>
#include <string_view>

#include "door/timers.h"

namespace game {

// One byte per square: 0 to 8 uncovered (that many mines among the neighbours), or one
// of the states below. Values 9 to 248 never occur.
using CellState = uint8_t;

inline constexpr CellState Covered = 255;       // covered, no mine
inline constexpr CellState CoveredMine = 254;   // covered, mine
inline constexpr CellState MarkedMine = 253;    // marked, mine
inline constexpr CellState Marked = 252;        // marked, no mine
inline constexpr CellState Exploded = 251;      // the mine that was uncovered
inline constexpr CellState RevealedMine = 250;  // unmarked mine shown after the explosion
inline constexpr CellState WrongMark = 249;     // a mark without a mine, after the explosion

inline constexpr bool IsUncovered(CellState s) { return s <= 8; }
inline constexpr bool HoldsMine(CellState s) {
  return s == CoveredMine || s == MarkedMine || s == Exploded || s == RevealedMine;
}

// The cells array is as large as any board could be; only width x height is used.
inline constexpr uint8_t kMaxColumns = 36;
inline constexpr uint8_t kMaxRows = 36;

inline constexpr uint8_t Novice = 1;
inline constexpr uint8_t Intermediate = 2;
inline constexpr uint8_t Expert = 3;

// markAction values.
inline constexpr uint8_t kUncover = 0;
inline constexpr uint8_t kMark = 1;

struct SkillPreset {
  std::string_view levelName;  // as the text mirror and the high-score list show it
  uint8_t width;
  uint8_t height;
  uint16_t mineCount;
  uint8_t cellWidth;  // the presentation's square size and margin, in pixels
  uint8_t cellHeight;
  uint8_t boardMargin;
};

// The preset of a skill level 1 to 3 (any other level gives Novice's).
const SkillPreset& SkillPresetOf(uint8_t level);

struct Minefield {
  CellState cells[kMaxColumns][kMaxRows] = {};  // [column][row]
  uint8_t skillLevel = Novice;
  uint8_t width = 0;
  uint8_t height = 0;
  uint16_t mineCount = 0;
  int16_t minesLeft = 0;  // mineCount less the marks; may go negative
  int16_t cursorX = 0;
  int16_t cursorY = 0;
  int16_t selectedX = -1;  // the square GetMove chose; -1, -1 = none
  int16_t selectedY = -1;
  uint8_t markAction = kUncover;
  bool gameOver = false;
  bool keyboardCursor = false;  // neither RIPscrip nor the local mouse points at squares
  door::ClockTimer gameClock;   // seconds of play of the current grid
};

// The one game.
extern Minefield minefield;

// Sets the game's record to the starting state (no board yet).
void StartMinefield();

// Sets up a grid for the stored skill level and draws it; opens (creating it when
// missing) the high-score file first when asked to.
void NewGame(bool openHighScores);
// Board and square sizes from the preset of the stored skill level.
void ApplySkillPreset();
// Every square covered, then mineCount mines at random squares, column drawn first.
void PlaceMines();
// Applies markAction to the selected square; the first move starts the clock.
void ApplyMove();
// The rule step for one square: direct for the square the player chose, false for
// squares reached by flood uncover or clear around (which leave marks alone).
void ActOnCell(int16_t column, int16_t row, bool direct);
// ActOnCell(not direct) on each neighbour inside the board, rows outer, from top-left.
void UncoverNeighbours(int16_t column, int16_t row);
// Mines (marked or not) in the 3 x 3 block around the square, inside the board.
uint8_t CountAdjacentMines(int16_t column, int16_t row);
// Marked neighbours (right or wrong), the centre excluded.
uint8_t CountAdjacentMarks(int16_t column, int16_t row);
// Every mine marked, no wrong mark, every safe square uncovered.
bool IsWon();

}  // namespace game
