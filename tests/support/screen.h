// The local text screen as text, for whole-screen comparisons in tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Rows of the screen (1-based, inclusive) as UTF-8 lines, code page 437 glyphs shown
// as Unicode, trailing blanks trimmed, each line ended by '\n'.
std::string ScreenText(int firstRow = 1, int lastRow = 25);
// One row, columns firstCol to lastCol (1-based), untrimmed.
std::string ScreenRow(int row, int firstCol = 1, int lastCol = 80);
// The attribute of a cell (1-based).
uint8_t ScreenAttr(int row, int col);
// The attributes of a row as two hex digits per cell, e.g. "0707 1F".
std::string ScreenAttrs(int row, int firstCol, int lastCol);
// Fills the whole screen with a pattern that makes every cell different from its
// neighbours, so that a test can see exactly which cells an operation wrote.
void FillScreenPattern();

}  // namespace testsupport
