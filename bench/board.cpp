// Bytes of RIPscrip the board costs a caller: a new board at each level, and the
// explosion on an Expert board in mid-game, each next to what a plain encoder would
// send drawing every square as its own button (style sent only when it changes, no
// copies). At 2400 bits per second a byte is about 4 ms of the caller's time.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "game/end_of_game.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "rip/rip_writer.h"
#include "ui/local_mouse.h"
#include "../tests/support/boards.h"

namespace {

using namespace game;

size_t sentBytes = 0;

void Start() {
  platform::Machine& m = platform::machine();
  m.Reset();
  rip::RipWriterInit();
  rip::RipSetOutput([](uint16_t count, const char*) { sentBytes += count; });
  testsupport::StartBoardUnits("Bench Caller");
  door::SeedRandom(1995);  // the same mines in both runs
  door::DoorParams& p = door::doorParams;
  p.ripMode = true;
  p.ripVersionMajor = 1;
  p.ripVersionMinor = 54;
}

void LayLevel(uint8_t level) {
  minefield.skillLevel = level;
  ApplySkillPreset();
  minefield.gameOver = false;
  PlaceMines();
}

// --- the plain encoder: every square its own button ---

uint8_t PlainLook(CellState s) {
  if (s >= Marked) return 1;
  if (s == Exploded) return 3;
  if (s == RevealedMine || s == WrongMark) return 4;
  return 2;
}

int16_t PlainInset(uint8_t look) { return look == 1 ? 2 : look == 3 ? 0 : 1; }

void PlainDrawCell(int16_t column, int16_t row, CellState s) {
  const Presentation& p = presentation;
  uint8_t look = PlainLook(s);
  std::string label;
  if (s <= 8) {
    label = "<>" + std::string(1, s == 0 ? ' ' : char('0' + s));
  } else if (s == Marked || s == MarkedMine) {
    label = "<>\x04";
  } else if (s != Covered && s != CoveredMine) {
    label = "<>*";
  }
  SetCellLook(look);
  int16_t x = int16_t(p.boardLeft + column * p.cellWidth - 1 + PlainInset(look));
  int16_t y = int16_t(p.boardTop + row * p.cellHeight - 1 + PlainInset(look));
  rip::RipButton(x, y, 0, 0, 0, 0, 0, label);
  if (s == WrongMark) {
    rip::RipColor(12);
    rip::RipLineStyle(0, 0, 3);
    rip::RipLine(x, y, int16_t(x + p.cellWidth - 2), int16_t(y + p.cellHeight - 2));
    rip::RipLine(int16_t(x + p.cellWidth - 2), y, x, int16_t(y + p.cellHeight - 2));
  }
}

// While installed, DrawCell draws plainly (a square whose state is in drawAs draws as
// that state instead).
void PlainSquares(CellState drawMarkedAs) {
  presentationWatcher = [drawMarkedAs](const PresentationCall& call) {
    if (call.op != "DrawCell") return true;
    auto column = int16_t(call.a), row = int16_t(call.b);
    CellState s = minefield.cells[column][row];
    if (s == Marked && drawMarkedAs != Marked) s = drawMarkedAs;
    PlainDrawCell(column, row, s);
    return false;
  };
}

size_t Measure(void (*draw)()) {
  rip::RipFlush();
  sentBytes = 0;
  draw();
  rip::RipFlush();
  return sentBytes;
}

size_t NewBoard(uint8_t level, bool plain) {
  Start();
  LayLevel(level);
  if (plain) {
    // One square marked keeps DrawScreen from building the covered board from blocks;
    // the plain encoder draws it as covered, so the picture is the same.
    for (int16_t c = 0; c < minefield.width; ++c) {
      if (minefield.cells[c][0] == Covered) {
        minefield.cells[c][0] = Marked;
        break;
      }
    }
    PlainSquares(Covered);
  }
  size_t bytes = Measure([] { DrawScreen(); });
  presentationWatcher = nullptr;
  return bytes;
}

// An Expert board in mid-game: the top-left quarter uncovered, eight mines marked and
// two marks on safe squares, then a mine goes off.
size_t Explosion(bool plain) {
  Start();
  LayLevel(Expert);
  Minefield& f = minefield;
  for (int16_t r = 0; r < 8; ++r) {
    for (int16_t c = 0; c < 16; ++c) {
      if (f.cells[c][r] == Covered) f.cells[c][r] = CountAdjacentMines(c, r);
    }
  }
  int rightMarks = 0, wrongMarks = 0;
  int16_t mineC = -1, mineR = -1;
  for (int16_t r = 0; r < f.height; ++r) {
    for (int16_t c = 16; c < f.width; ++c) {
      CellState& s = f.cells[c][r];
      if (s == CoveredMine && rightMarks < 8) {
        s = MarkedMine;
        ++rightMarks;
      } else if (s == Covered && wrongMarks < 2 && r > 8) {
        s = Marked;
        ++wrongMarks;
      } else if (s == CoveredMine && mineC < 0 && r > 10) {
        mineC = c;
        mineR = r;
      }
    }
  }
  if (mineC < 0) {
    std::fprintf(stderr, "no covered mine to set off\n");
    return 0;
  }
  f.minesLeft = int16_t(f.mineCount - rightMarks - wrongMarks);
  DrawScreen();
  if (plain) PlainSquares(Marked);
  static int16_t ec, er;
  ec = mineC;
  er = mineR;
  size_t bytes = Measure([] { Explode(ec, er); });
  presentationWatcher = nullptr;
  return bytes;
}

void Row(const char* what, size_t ours, size_t plain) {
  std::printf("%-26s %8zu %8zu %7.2f %9.1f %9.1f\n", what, ours, plain,
              double(plain) / double(ours), ours * 10.0 / 2400.0, plain * 10.0 / 2400.0);
}

}  // namespace

int main() {
  std::printf("%-26s %8s %8s %7s %9s %9s\n", "RIPscrip bytes", "ours", "plain", "ratio",
              "s@2400", "plain s");
  const char* names[] = {"new board, Novice", "new board, Intermediate", "new board, Expert"};
  for (uint8_t level = Novice; level <= Expert; ++level) {
    size_t ours = NewBoard(level, false);
    size_t plain = NewBoard(level, true);
    Row(names[level - 1], ours, plain);
  }
  size_t ours = Explosion(false);
  size_t plain = Explosion(true);
  Row("explosion, Expert", ours, plain);
  std::printf("(new board: the whole screen, frame and menu included)\n");
  return 0;
}
