// The board's presentation (implemented in presentation.cpp): on a RIPscrip terminal a
// framed window with the board, the "Mines" panel, the menu buttons, the status bar and
// the time indicator; in every mode the text mirror of the board on the local screen,
// which an ANSI caller sees through the console mirror.
//
// The rules (minefield, end of game, the game loop) change squares and counters and
// then call these operations; they never draw anything themselves.
#pragma once
#include <climits>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "game/minefield.h"

namespace game {

inline constexpr uint8_t kNoLook = 0;        // currentLook: no square style in force
inline constexpr uint8_t kNoClipboard = 10;  // clipboardLook: nothing in the clipboard
// minesLeftShown: nothing shown, so the next ShowMinesLeft draws. Not -1: the counter
// itself reads -1 after eleven marks on a Novice board, and a redraw must show it.
inline constexpr int16_t kNoMinesLeftShown = INT16_MIN;

// Draw modes of DrawCell.
inline constexpr uint8_t kDrawAfresh = 0;    // draw it and forget the clipboard
inline constexpr uint8_t kCopyIfRestyle = 1; // copy only when the style would change
inline constexpr uint8_t kCopyAlways = 2;    // copy an identical square when there is one

struct Presentation {
  uint8_t cellWidth = 25;  // square size in pixels (set by NewGame from the preset)
  uint8_t cellHeight = 15;
  uint8_t boardMargin = 20;
  int16_t boardLeft = 0;  // pixel position and size of the board area
  int16_t boardTop = 0;
  int16_t boardPixelWidth = 0;
  int16_t boardPixelHeight = 0;
  int16_t minesBoxX = 0;  // top-left of the "Mines" panel
  int16_t minesBoxY = 0;
  uint8_t currentLook = kNoLook;          // CellLook of the last square style sent
  uint8_t clipboardLook = kNoClipboard;   // appearance code of the clipboard image
  int16_t minesLeftShown = kNoMinesLeftShown;  // minesLeft as last shown
  uint8_t mirrorColumn = 28;  // text position (1-based) of square (0, 0)
  uint8_t mirrorRow = 8;
  uint8_t menuButtonHeight = 10;
  uint8_t menuButtonGap = 11;
  int16_t highlightX = -1;  // square carrying the keyboard-cursor highlight; -1 = none
  int16_t highlightY = -1;
  // The board's clicks mark instead of uncovering: the game loop switches it with Space
  // in a RIPscrip terminal that sends Space as a plain key, and a new grid ends it.
  bool clickMarks = false;
};

// The status bar while clicks mark, and when they uncover again. Short: the RIPscrip
// status bar of a Novice board holds 25 characters.
inline constexpr std::string_view kClickMarksStatus = "Click to mark";
inline constexpr std::string_view kClickUncoversStatus = "Click to uncover";

extern Presentation presentation;

// Sets the record to the starting state.
void StartPresentation();

// Draws everything; also sets markAction to 0.
void DrawScreen();
// One square: mode kDrawAfresh, kCopyIfRestyle or kCopyAlways. Without RIPscrip only
// the text mirror changes.
void DrawCell(int16_t column, int16_t row, uint8_t mode);
// Every square whose state is one of states, rows top to bottom, columns left to right.
void DrawCellsOfValue(std::initializer_list<CellState> states);
// Sends the look's button style unless it is in force; look 0 only forgets it.
void SetCellLook(uint8_t look);
void FillTextBox(bool doubleVertical, bool doubleHorizontal, int16_t left, int16_t top,
                 int16_t right, int16_t bottom, uint8_t fill);
// The square's character in its colours on the local screen.
void MirrorCell(int16_t column, int16_t row);
void InvertMirrorCell(int16_t column, int16_t row);
// Moves the keyboard cursor with wrap-around and moves its highlight; (0, 0) toggles
// the highlight on the cursor square.
void MoveCursor(int16_t dx, int16_t dy);
// Draws the counter unless it already shows minesLeft.
void ShowMinesLeft();
// The status line: on the local screen always, to a RIPscrip caller when toCaller.
void ShowStatus(bool toCaller, std::string_view text);
// "Game over." or, in play, "Start Sweeping!" (kClickMarksStatus while clicks mark).
void ShowGameState(bool toCaller);

// A watcher of the board's drawing, for tests and tools. While set, each operation
// above (but not StartPresentation) first reports itself, with its numeric arguments
// in order and ShowStatus's text; when the watcher answers false the operation does
// nothing more. Empty: every operation just draws.
struct PresentationCall {
  std::string_view op;  // the operation's name, e.g. "DrawCell"
  int32_t a = 0, b = 0, c = 0;
  std::string_view text;
};
using PresentationWatcher = std::function<bool(const PresentationCall& call)>;
extern PresentationWatcher presentationWatcher;

}  // namespace game
