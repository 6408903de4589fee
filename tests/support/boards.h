// Boards written as text, one string per row, top first: '.' covered, '*' mine,
// 'M' marked mine, 'x' mark without a mine, '!' exploded, '#' revealed mine, 'X' wrong
// mark, '0' to '8' uncovered. Free of GoogleTest, so the bench programs can use it too.
#pragma once

#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/bios/console.h"
#include "ui/local_mouse.h"

namespace testsupport {

// The units a board on the screen needs, in their starting states (the RIPscrip writer
// left to the caller), for a caller of that name with an hour to play.
inline void StartBoardUnits(const std::string& userName) {
  platform::console::Start();
  door::StartDoor();
  door::StartTimers();
  door::StartKeyInput();
  door::StartPrompt();
  ui::LocalMouseStart();
  game::StartMinefield();
  game::StartPresentation();
  door::doorParams.userName = userName;
  door::timeLimit.Init(60 * 60);
}

// The square a board letter stands for; false for a letter that stands for none.
inline bool SquareOf(char letter, game::CellState& square) {
  using namespace game;
  switch (letter) {
    case '.': square = Covered; return true;
    case '*': square = CoveredMine; return true;
    case 'M': square = MarkedMine; return true;
    case 'x': square = Marked; return true;
    case '!': square = Exploded; return true;
    case '#': square = RevealedMine; return true;
    case 'X': square = WrongMark; return true;
    default:
      if (letter < '0' || letter > '8') return false;
      square = game::CellState(letter - '0');
      return true;
  }
}

inline char LetterOf(game::CellState square) {
  using namespace game;
  switch (square) {
    case Covered: return '.';
    case CoveredMine: return '*';
    case MarkedMine: return 'M';
    case Marked: return 'x';
    case Exploded: return '!';
    case RevealedMine: return '#';
    case WrongMark: return 'X';
    default: return square <= 8 ? char('0' + square) : '?';
  }
}

// Gives the minefield the level's sizes (ApplySkillPreset) and lays rows on it (no rows:
// every square covered); the mines-left counter counts the marks off. Returns what is
// wrong with the rows, empty when they fit the level.
inline std::string LayBoard(uint8_t level, const std::vector<std::string>& rows) {
  game::Minefield& f = game::minefield;
  f.skillLevel = level;
  game::ApplySkillPreset();
  if (!rows.empty() && rows.size() != size_t(f.height)) {
    return std::to_string(rows.size()) + " rows for a board of " + std::to_string(f.height);
  }
  int16_t marks = 0;
  for (int16_t r = 0; r < f.height; ++r) {
    if (!rows.empty() && rows[r].size() != size_t(f.width)) {
      return "row " + std::to_string(r) + " is " + std::to_string(rows[r].size()) +
             " squares wide, the board " + std::to_string(f.width);
    }
    for (int16_t c = 0; c < f.width; ++c) {
      char letter = rows.empty() ? '.' : rows[r][c];
      game::CellState s = game::Covered;
      if (!SquareOf(letter, s)) {
        return "bad square '" + std::string(1, letter) + "' in row " + std::to_string(r);
      }
      if (s == game::Marked || s == game::MarkedMine) ++marks;
      f.cells[c][r] = s;
    }
  }
  f.minesLeft = int16_t(f.mineCount - marks);
  return "";
}

// The board as LayBoard takes it.
inline std::vector<std::string> BoardRows() {
  const game::Minefield& f = game::minefield;
  std::vector<std::string> rows;
  for (int16_t r = 0; r < f.height; ++r) {
    std::string row;
    for (int16_t c = 0; c < f.width; ++c) row += LetterOf(f.cells[c][r]);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace testsupport
