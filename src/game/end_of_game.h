// How a grid ends: the explosion when a mine is uncovered, and the celebration of a
// win with its time offered to the level's high-score list.
#pragma once
#include <cstdint>

namespace game {

// The square (column, row) holds the mine that was just uncovered: shows it, reveals
// every unmarked mine and every wrong mark, and plays the losing sounds.
void Explode(int16_t column, int16_t row);
// Stops the clock, plays the winning sounds, tells the time taken and offers it to the
// high-score list of the level (showing the list when it took a place).
void CelebrateWin();

}  // namespace game
