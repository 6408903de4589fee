// The board's presentation: the RIPscrip picture of the board for a caller with a
// RIPscrip terminal, and the text mirror on the local screen in every mode.
//
// At 2400 bits per second every byte counts, so the picture is drawn with as few
// commands as possible: a square's button style goes out only when it changes
// (currentLook), a square that looks like one already on the screen is pasted from the
// terminal's clipboard or copied from that square (clipboardLook), and the mines
// counter is redrawn only when its value changed (minesLeftShown).
#include "game/presentation.h"

#include <string>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/terminal_detection.h"
#include "door/timers.h"
#include "host/host_interface.h"
#include "platform/bios/console.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"
#include "ui/dialog_window.h"
#include "ui/local_mouse.h"
#include "ui/text_window.h"

namespace game {

Presentation presentation;
PresentationWatcher presentationWatcher;

namespace con = platform::console;

namespace {

// The square looks (CellLook): each is one RIP_BUTTON_STYLE.
constexpr uint8_t kLookRaised = 1;    // covered and marked squares
constexpr uint8_t kLookFlat = 2;      // uncovered squares
constexpr uint8_t kLookExploded = 3;  // the mine that went off
constexpr uint8_t kLookShownMine = 4; // mines and wrong marks shown after the explosion

constexpr uint8_t kWhiteOnBlack = 0x0F;
constexpr uint8_t kMirrorWrongMark = 'X';
constexpr uint8_t kMiddleDot = 250;
constexpr uint8_t kDiamond = 4;
constexpr uint8_t kLightShade = 176;

bool Report(std::string_view op, int32_t a = 0, int32_t b = 0, int32_t c = 0,
            std::string_view text = {}) {
  if (!presentationWatcher) return true;
  return presentationWatcher(PresentationCall{op, a, b, c, text});
}

bool RipMode() { return door::doorParams.ripMode; }

CellState& CellAt(int16_t column, int16_t row) { return minefield.cells[column][row]; }

uint8_t LookOf(CellState s) {
  if (s >= Marked) return kLookRaised;
  if (s == Exploded) return kLookExploded;
  if (s == RevealedMine || s == WrongMark) return kLookShownMine;
  return kLookFlat;
}

// Both covered states look alike, and so do both marked states: the picture never
// tells a mine.
uint8_t AppearanceCode(CellState s) {
  if (s == CoveredMine) return Covered;
  if (s == Marked) return MarkedMine;
  return s;
}

// The square's character; onMirror picks the text mirror's 'X' for a wrong mark.
uint8_t CellChar(CellState s, bool onMirror) {
  if (s == 0) return ' ';
  if (s <= 8) return uint8_t('0' + s);
  switch (s) {
    case Covered:
    case CoveredMine:
      return kMiddleDot;
    case MarkedMine:
    case Marked:
      return kDiamond;
    case WrongMark:
      return onMirror ? kMirrorWrongMark : '*';
    default:
      return '*';
  }
}

// Text colours of a square on the mirror: foreground (or -1 when a space needs none)
// and background.
struct MirrorColours {
  int8_t fore;
  uint8_t back;
};

MirrorColours MirrorColoursOf(CellState s) {
  static constexpr uint8_t kNumberColours[9] = {0, 5, 10, 12, 9, 4, 2, 13, 6};
  if (s == 0) return {-1, 0};
  if (s <= 8) return {int8_t(kNumberColours[s]), 0};
  switch (s) {
    case Covered:
    case CoveredMine:
      return {1, 3};
    case MarkedMine:
    case Marked:
      return {4, 3};
    case Exploded:
      return {9, 4};
    default:  // RevealedMine, WrongMark
      return {12, 0};
  }
}

// The bevel offset of a look: the button's own rectangle lies this far inside the
// square's cellWidth x cellHeight rectangle.
int16_t LookInset(uint8_t look) {
  if (look == kLookRaised) return 2;
  if (look == kLookFlat || look == kLookShownMine) return 1;
  return 0;
}

// Pixel position of a square under the current look.
int16_t CellX(int16_t column) {
  const Presentation& p = presentation;
  return int16_t(p.boardLeft + column * p.cellWidth - 1 + LookInset(p.currentLook));
}
int16_t CellY(int16_t row) {
  const Presentation& p = presentation;
  return int16_t(p.boardTop + row * p.cellHeight - 1 + LookInset(p.currentLook));
}

// The first square other than (column, row) that looks like code, rows outer.
bool FindLookalike(int16_t column, int16_t row, uint8_t code, int16_t& sc, int16_t& sr) {
  for (int16_t r = 0; r < minefield.height; ++r) {
    for (int16_t c = 0; c < minefield.width; ++c) {
      if (c == column && r == row) continue;
      if (AppearanceCode(CellAt(c, r)) == code) {
        sc = c;
        sr = r;
        return true;
      }
    }
  }
  return false;
}

// A square drawn with its own button, and the red cross of a wrong mark.
void DrawCellButton(int16_t column, int16_t row, CellState s, uint8_t look) {
  std::string label;
  if (s != Covered && s != CoveredMine) {
    label = "<>";
    label += char(CellChar(s, false));
  }
  SetCellLook(look);
  int16_t x = CellX(column);
  int16_t y = CellY(row);
  rip::RipButton(x, y, 0, 0, 0, 0, 0, label);
  if (s == WrongMark) {
    const Presentation& p = presentation;
    rip::RipColor(12);
    rip::RipLineStyle(0, 0, 3);
    rip::RipLine(x, y, int16_t(x + p.cellWidth - 2), int16_t(y + p.cellHeight - 2));
    rip::RipLine(int16_t(x + p.cellWidth - 2), y, x, int16_t(y + p.cellHeight - 2));
  }
}

// A square pasted from the clipboard, grabbing the source square first when the
// clipboard holds another picture. Positions are those of the whole square (no look).
void CopyCell(int16_t column, int16_t row, uint8_t code, int16_t sc, int16_t sr) {
  Presentation& p = presentation;
  uint8_t savedLook = p.currentLook;
  p.currentLook = kNoLook;
  if (p.clipboardLook != code) {
    int16_t x = CellX(sc);
    int16_t y = CellY(sr);
    rip::RipGetImage(x, y, int16_t(x + p.cellWidth - 1), int16_t(y + p.cellHeight - 1), 0);
    p.clipboardLook = code;
  }
  rip::RipPutImage(CellX(column), CellY(row), 0, 0);
  p.currentLook = savedLook;
}

// The new, all-covered board: the first 4 x 4 block square by square, then the rest
// pasted a block at a time.
void DrawCoveredBoard() {
  Presentation& p = presentation;
  const Minefield& f = minefield;
  DrawCell(0, 0, kDrawAfresh);
  for (int16_t r = 0; r < 4; ++r) {
    for (int16_t c = 0; c < 4; ++c) {
      if (c != 0 || r != 0) DrawCell(c, r, kCopyAlways);
    }
  }
  SetCellLook(kNoLook);
  rip::RipGetImage(CellX(0), CellY(0), int16_t(CellX(4) - 1), int16_t(CellY(4) - 1), 0);
  p.clipboardLook = kNoClipboard;
  for (int16_t r = 0; r < f.height; r = int16_t(r + 4)) {
    for (int16_t c = 0; c < f.width; c = int16_t(c + 4)) {
      if (c != 0 || r != 0) rip::RipPutImage(CellX(c), CellY(r), 0, 0);
    }
  }
  door::ToggleHostConsoleHooks();
  for (int16_t r = 0; r < f.height; ++r) {
    for (int16_t c = 0; c < f.width; ++c) MirrorCell(c, r);
  }
  door::ToggleHostConsoleHooks();
}

bool AllCovered() {
  for (int16_t r = 0; r < minefield.height; ++r) {
    for (int16_t c = 0; c < minefield.width; ++c) {
      CellState s = CellAt(c, r);
      if (s != Covered && s != CoveredMine) return false;
    }
  }
  return true;
}

struct LevelLayout {
  uint8_t mirrorColumn, mirrorRow, buttonHeight, buttonGap;
};

const LevelLayout& LayoutOf(uint8_t level) {
  static constexpr LevelLayout kLayouts[3] = {
      {28, 8, 10, 11}, {23, 4, 15, 19}, {15, 4, 15, 19}};
  if (level < Novice || level > Expert) return kLayouts[0];
  return kLayouts[level - 1];
}

void ForgetButtonStyle() { presentation.currentLook = kNoLook; }

// The framed window with the board area, the "Mines" panel, the board's mouse field,
// the menu buttons and the time indicator.
void DrawRipFrame() {
  Presentation& p = presentation;
  const Minefield& f = minefield;
  bool v153 = door::RipVersionAtLeast153();
  if (v153) rip::RipQuery(0, "$HKEYON$");

  ui::DialogWindow window;
  window.InitCentred("Corvane Glintfield",
                     int16_t(p.cellWidth * f.width + 2 * p.boardMargin + 153),
                     int16_t(p.cellHeight * f.height + 67));
  window.titleColours.labelColour = 15;
  window.titleColours.labelShadowColour = 0;
  window.titleColours.surfaceColour = 4;
  window.titleStyleFlags += 32;
  window.titleFont = v153 ? 7 : 1;
  window.Open();
  window.ShrinkClient(int16_t(p.boardMargin + 44), 4, int16_t(p.boardMargin + 96), 26);
  window.InsetClient(1);
  p.boardLeft = window.client.x;
  p.boardTop = window.client.y;
  p.boardPixelWidth = window.client.width;
  p.boardPixelHeight = window.client.height;

  // The "Mines" panel; ShowMinesLeft writes the number into it.
  p.minesBoxX = int16_t(p.boardLeft - (p.boardMargin / 2 + 50));
  p.minesBoxY = int16_t(p.boardTop + (p.boardPixelHeight - 41) / 2);
  rip::RipButtonStyle(48, 41, 2, 33024, 0, 0, 15, 15, 8, 7, 0, 0, 0, 0, 0);
  rip::RipButton(p.minesBoxX, p.minesBoxY, 0, 0, 0, 0, 0, "");
  rip::RipFontStyle(0, 0, 1, 0);
  rip::RipColor(1);
  rip::RipTextXY(int16_t(p.minesBoxX + 5), int16_t(p.minesBoxY + 6), "Mines");

  // Board input: Space presses an invisible one-pixel button that reports ^J and the
  // pointer position (mark); a click on the board reports ^K and the position
  // (uncover).
  rip::RipButtonStyle(1, 1, 2, 1282, 3, 14, 0, 15, 8, 7, 0, 0, 15, 7, 0);
  // The position is "$X$:$Y$", four decimal digits each: some terminals write $XY$ in
  // hexadecimal.
  rip::RipButton(0, 0, 0, 0, ' ', 0, 0, "<><>^J$X$:$Y$");
  rip::RipMouse(0, p.boardLeft, p.boardTop, int16_t(p.boardLeft + p.boardPixelWidth - 1),
                int16_t(p.boardTop + p.boardPixelHeight - 1), 0, 0, 0, "\x0B$X$:$Y$");

  const LevelLayout& layout = LayoutOf(f.skillLevel);
  ui::ButtonSet menu;
  menu.AddButton('A', 0, "", "About", "A");
  menu.AddButton('H', 0, "", "Help", "H");
  menu.AddButton('N', 0, "", "New", "N");
  menu.AddButton('S', 0, "", "High Scores", "S");
  menu.AddButton(23, 0, "", "Redraw ^W", "^W");
  menu.AddButton('Q', 0, "", "Quit", "Q");
  rip::RipFontStyle(0, 0, 1, 0);
  rip::RipButtonStyle(100, layout.buttonHeight, 2, 10034, 3, 15, 0, 15, 8, 7, 0, 2, 14, 7,
                      0);
  int16_t menuX = int16_t(p.boardLeft + p.boardPixelWidth + 2 + p.boardMargin / 2);
  menu.DrawButtons(true, menuX, p.boardTop, p.boardPixelHeight, 100, layout.buttonHeight,
                   layout.buttonGap);

  SetCellLook(kNoLook);
  rip::RipFillStyle(1, 8);
  door::timeLimit.SetPlace(menuX, int16_t(p.boardTop + p.boardPixelHeight + 12), 100, 12);
  door::timeLimit.Refresh();
}

// The local picture around the board: level name, counter label, the two boxes and
// the text buttons.
void DrawMirrorFrame() {
  const SkillPreset& preset = SkillPresetOf(minefield.skillLevel);
  door::ToggleHostConsoleHooks();
  con::SetTextAttr(kWhiteOnBlack);
  con::GotoXY(58, 3);
  con::Write(std::string((19 - preset.levelName.size()) / 2, ' '));
  con::Write(preset.levelName);
  con::GotoXY(60, 20);
  con::Write("Mines Left: ");
  door::timeLimit.SetTextPlace(60, 22);  // the remaining time, once the sysop moves it
  con::TextColor(4);
  con::TextBackground(1);
  FillTextBox(true, true, 12, 3, 50, 20, kLightShade);
  con::TextColor(4);
  con::TextBackground(3);
  FillTextBox(false, false, 58, 4, 76, 18, ' ');
  door::ToggleHostConsoleHooks();

  if (door::activeHotRegions) ui::ClearHotRegions(*door::activeHotRegions);
  door::buttonColors = {1, 14, 15, 0};
  door::DrawTextButton(60, 6, 13, 'A', 'A', "About");
  door::DrawTextButton(60, 8, 13, 'H', 'H', "Help");
  door::DrawTextButton(60, 10, 13, 'N', 'N', "New Game");
  door::DrawTextButton(60, 12, 13, 'S', 'S', "High Scores");
  door::DrawTextButton(60, 14, 13, 'R', 23, "Redraw");
  door::DrawTextButton(60, 16, 13, 'Q', 27, "Quit");
  con::SetTextAttr(kWhiteOnBlack);
}

}  // namespace

void StartPresentation() {
  presentation = Presentation{};
  door::buttonStyleChanged = ForgetButtonStyle;
}

void DrawScreen() {
  if (!Report("DrawScreen")) return;
  Presentation& p = presentation;
  Minefield& f = minefield;
  door::DrawBackdrop();
  door::BeginScreenUpdate();

  const LevelLayout& layout = LayoutOf(f.skillLevel);
  p.mirrorColumn = layout.mirrorColumn;
  p.mirrorRow = layout.mirrorRow;
  p.menuButtonHeight = layout.buttonHeight;
  p.menuButtonGap = layout.buttonGap;
  f.markAction = kUncover;
  p.clipboardLook = kNoClipboard;
  // The time indicator sends a button style of its own whenever it redraws.
  door::buttonStyleChanged = ForgetButtonStyle;

  if (RipMode()) DrawRipFrame();
  DrawMirrorFrame();

  p.minesLeftShown = kNoMinesLeftShown;
  ShowMinesLeft();
  p.clipboardLook = kNoClipboard;

  if (RipMode() && AllCovered()) {
    DrawCoveredBoard();
  } else {
    // In groups of one look, so that one style serves a whole group and every square
    // after the first of a group is a paste.
    DrawCellsOfValue({CoveredMine, Covered});
    DrawCellsOfValue({Marked, MarkedMine});
    DrawCellsOfValue({Exploded});
    DrawCellsOfValue({RevealedMine});
    DrawCellsOfValue({WrongMark});
    for (CellState n = 0; n <= 8; ++n) DrawCellsOfValue({n});
  }

  if (RipMode()) rip::RipEndScene();
  door::EndScreenUpdate();
  p.highlightX = -1;
  p.highlightY = -1;
  MoveCursor(0, 0);
}

void DrawCell(int16_t column, int16_t row, uint8_t mode) {
  if (!Report("DrawCell", column, row, mode)) return;
  if (!RipMode()) {
    MirrorCell(column, row);
    return;
  }
  Presentation& p = presentation;
  CellState s = CellAt(column, row);
  uint8_t look = LookOf(s);
  uint8_t code = AppearanceCode(s);
  if (mode == kDrawAfresh) p.clipboardLook = kNoClipboard;

  bool search = mode != kDrawAfresh && !(p.currentLook == look && mode != kCopyAlways) &&
                p.clipboardLook != code;
  int16_t sc = -1, sr = -1;
  bool found = search && FindLookalike(column, row, code, sc, sr);
  if (found || p.clipboardLook == code) {
    CopyCell(column, row, code, sc, sr);
  } else {
    DrawCellButton(column, row, s, look);
  }

  door::ToggleHostConsoleHooks();
  MirrorCell(column, row);
  door::ToggleHostConsoleHooks();
}

void DrawCellsOfValue(std::initializer_list<CellState> states) {
  if (!Report("DrawCellsOfValue")) return;
  bool first = true;
  for (int16_t r = 0; r < minefield.height; ++r) {
    for (int16_t c = 0; c < minefield.width; ++c) {
      CellState s = CellAt(c, r);
      bool wanted = false;
      for (CellState w : states) wanted = wanted || s == w;
      if (!wanted) continue;
      DrawCell(c, r, first ? kDrawAfresh : kCopyAlways);
      first = false;
    }
  }
}

void SetCellLook(uint8_t look) {
  if (!Report("SetCellLook", look)) return;
  Presentation& p = presentation;
  if (look == p.currentLook) return;
  p.currentLook = look;
  if (look == kNoLook || !RipMode()) return;
  int16_t w = p.cellWidth;
  int16_t h = p.cellHeight;
  switch (look) {
    case kLookRaised:
      rip::RipButtonStyle(int16_t(w - 4), int16_t(h - 4), 2, 8960, 2, 4, 15, 11, 1, 3, 0, 0,
                          0, 3, 0);
      break;
    case kLookFlat:
      rip::RipButtonStyle(int16_t(w - 2), int16_t(h - 2), 2, 8960, 1, 14, 10, 7, 7, 1, 0, 0,
                          0, 7, 0);
      break;
    case kLookExploded:
      rip::RipButtonStyle(w, h, 2, 8448, 0, 9, 15, 15, 15, 4, 0, 0, 0, 3, 0);
      break;
    default:  // kLookShownMine
      rip::RipButtonStyle(int16_t(w - 2), int16_t(h - 2), 2, 8960, 1, 12, 10, 7, 7, 1, 0, 0,
                          0, 7, 0);
      break;
  }
}

void FillTextBox(bool doubleVertical, bool doubleHorizontal, int16_t left, int16_t top,
                 int16_t right, int16_t bottom, uint8_t fill) {
  if (!Report("FillTextBox", left, top, right)) return;
  ui::BoxChars box;
  box.Init(doubleVertical, doubleHorizontal);
  auto row = [&](int16_t y, uint8_t first, uint8_t middle, uint8_t last) {
    con::GotoXY(left, y);
    con::WriteChar(first);
    for (int16_t i = 0; i < right - left - 1; ++i) con::WriteChar(middle);
    con::WriteChar(last);
  };
  row(top, box.Char(ui::kBoxTopLeft), box.Char(ui::kBoxHorizontal),
      box.Char(ui::kBoxTopRight));
  for (int16_t y = int16_t(top + 1); y < bottom; ++y) {
    row(y, box.Char(ui::kBoxVertical), fill, box.Char(ui::kBoxVertical));
  }
  row(bottom, box.Char(ui::kBoxBottomLeft), box.Char(ui::kBoxHorizontal),
      box.Char(ui::kBoxBottomRight));
}

void MirrorCell(int16_t column, int16_t row) {
  if (!Report("MirrorCell", column, row)) return;
  CellState s = CellAt(column, row);
  MirrorColours colours = MirrorColoursOf(s);
  con::GotoXY(presentation.mirrorColumn + column, presentation.mirrorRow + row);
  if (colours.fore >= 0) con::TextColor(uint8_t(colours.fore));
  con::TextBackground(colours.back);
  con::WriteChar(CellChar(s, true));
  con::SetTextAttr(kWhiteOnBlack);
}

void InvertMirrorCell(int16_t column, int16_t row) {
  if (!Report("InvertMirrorCell", column, row)) return;
  int x = presentation.mirrorColumn + column;
  int y = presentation.mirrorRow + row;
  con::GotoXY(x, y);
  con::Cell cell = con::ReadCell();
  con::WriteCell({cell.ch, uint8_t(~cell.attr)});
  if (door::doorParams.remote) {
    // Writing a cell leaves the cursor where it was, so the caller's cursor would
    // stay behind. Moving right unseen and back in view brings it onto the square.
    auto swapHooks = door::doorParams.hostResident ? host::SwapHostConsoleHooks
                                                   : door::SwapConsoleHooks;
    swapHooks();
    con::GotoXY(x + 1, y);
    swapHooks();
    con::GotoXY(x, y);
  }
}

void MoveCursor(int16_t dx, int16_t dy) {
  if (!Report("MoveCursor", dx, dy)) return;
  Minefield& f = minefield;
  Presentation& p = presentation;
  if (f.width == 0 || f.height == 0) return;  // no board yet
  f.cursorX = int16_t((f.cursorX + dx + f.width) % f.width);
  f.cursorY = int16_t((f.cursorY + dy + f.height) % f.height);
  if (!f.keyboardCursor) return;
  if (p.highlightX >= 0 && (p.highlightX != f.cursorX || p.highlightY != f.cursorY)) {
    InvertMirrorCell(p.highlightX, p.highlightY);
  }
  InvertMirrorCell(f.cursorX, f.cursorY);
  p.highlightX = f.cursorX;
  p.highlightY = f.cursorY;
}

void ShowMinesLeft() {
  if (!Report("ShowMinesLeft")) return;
  Presentation& p = presentation;
  int16_t left = minefield.minesLeft;
  if (left == p.minesLeftShown) return;
  std::string text;
  if (left < -9) {
    text = "**";
  } else {
    text = std::to_string(left);
    if (text.size() < 2) text.insert(0, 2 - text.size(), ' ');
  }
  if (RipMode()) {
    rip::RipFontStyle(0, 0, 2, 0);
    int16_t x = int16_t(p.minesBoxX + 9);
    int16_t y = int16_t(p.minesBoxY + p.cellHeight + 10);
    rip::RipFillStyle(1, 7);
    rip::RipBar(x, int16_t(y - 5), int16_t(x + 35), int16_t(y + 14));
    rip::RipColor(1);
    rip::RipTextXY(x, int16_t(y - 5), text);
    rip::RipFontStyle(0, 0, 1, 0);
    rip::RipFlush();
  }
  door::ToggleHostConsoleHooks();
  con::GotoXY(72, 20);
  con::Write(text);
  door::ToggleHostConsoleHooks();
  p.minesLeftShown = left;
}

void ShowStatus(bool toCaller, std::string_view text) {
  if (!Report("ShowStatus", toCaller, 0, 0, text)) return;
  Presentation& p = presentation;
  if (RipMode() && toCaller) {
    rip::RipFontStyle(0, 0, 1, 0);
    rip::RipButtonStyle(int16_t(p.boardPixelWidth + 4), 12, 2, 33024, 0, 0, 15, 15, 8, 7, 0,
                        0, 0, 0, 0);
    rip::RipButton(int16_t(p.boardLeft - 2), int16_t(p.boardTop + p.boardPixelHeight + 12),
                   0, 0, 0, 0, 0, "<>" + rip::RipEscapeText(text));
    rip::RipFlush();
    SetCellLook(kNoLook);
  }
  door::ToggleHostConsoleHooks();
  con::GotoXY(15, 23);
  con::ClrEol();
  if (text.size() < 40) con::Write(std::string((40 - text.size()) / 2, ' '));
  con::Write(text);
  door::ToggleHostConsoleHooks();
}

void ShowGameState(bool toCaller) {
  if (!Report("ShowGameState", toCaller)) return;
  if (minefield.gameOver) {
    ShowStatus(toCaller, "Game over.");
  } else {
    ShowStatus(toCaller, presentation.clickMarks ? kClickMarksStatus : "Start Sweeping!");
  }
}

}  // namespace game
