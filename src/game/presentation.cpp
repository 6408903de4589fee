// The board's presentation. (First cut: the operations exist and keep their records;
// the drawing follows.)
#include "game/presentation.h"

namespace game {

Presentation presentation;
PresentationWatcher presentationWatcher;

namespace {
bool Report(std::string_view op, int32_t a = 0, int32_t b = 0, int32_t c = 0,
            std::string_view text = {}) {
  if (!presentationWatcher) return true;
  return presentationWatcher(PresentationCall{op, a, b, c, text});
}
}  // namespace

void StartPresentation() { presentation = Presentation{}; }

void DrawScreen() {
  if (!Report("DrawScreen")) return;
  minefield.markAction = kUncover;
  presentation.clipboardLook = kNoClipboard;
  presentation.minesLeftShown = -1;
}
void DrawCell(int16_t column, int16_t row, uint8_t mode) {
  if (!Report("DrawCell", column, row, mode)) return;
}
void DrawCellsOfValue(std::initializer_list<CellState> states) {
  if (!Report("DrawCellsOfValue")) return;
}
void SetCellLook(uint8_t look) {
  if (!Report("SetCellLook", look)) return;
  presentation.currentLook = look;
}
void FillTextBox(bool doubleVertical, bool doubleHorizontal, int16_t left, int16_t top,
                 int16_t right, int16_t bottom, uint8_t fill) {
  if (!Report("FillTextBox", left, top, right)) return;
}
void MirrorCell(int16_t column, int16_t row) {
  if (!Report("MirrorCell", column, row)) return;
}
void InvertMirrorCell(int16_t column, int16_t row) {
  if (!Report("InvertMirrorCell", column, row)) return;
}
void MoveCursor(int16_t dx, int16_t dy) {
  if (!Report("MoveCursor", dx, dy)) return;
  Minefield& f = minefield;
  if (f.width == 0 || f.height == 0) return;
  f.cursorX = int16_t((f.cursorX + dx + f.width) % f.width);
  f.cursorY = int16_t((f.cursorY + dy + f.height) % f.height);
}
void ShowMinesLeft() {
  if (!Report("ShowMinesLeft")) return;
  presentation.minesLeftShown = minefield.minesLeft;
}
void ShowStatus(bool toCaller, std::string_view text) {
  if (!Report("ShowStatus", toCaller, 0, 0, text)) return;
}
void ShowGameState(bool toCaller) {
  if (!Report("ShowGameState", toCaller)) return;
}

}  // namespace game
