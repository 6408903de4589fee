// Bytes a caller without RIPscrip receives, with the door in this process on the
// machine's virtual clock (its own UART driver on an emulated 16550A, the line in
// memory): a new Expert board, one cursor step, a move that opens one square, one that
// flood-fills a region, a full redraw (^W) for comparison, and a whole Expert game
// played to a win. The goal: a move sends only the cells it changed, a few tens of bytes
// for one square. At 2400 bits per second a byte is about 4 ms of the caller's time.
//
// Usage: bench_ansi
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "caller/arrow_keys.h"
#include "comm/port_service.h"
#include "game/game_main.h"
#include "game/minefield.h"
#include "platform/core/machine.h"
#include "platform/devices/uart.h"
#include "platform/dos/dos.h"
#include "../tests/support/memory_line.h"

namespace {

namespace fs = std::filesystem;
using game::minefield;


// One figure: bytes sent between a key and the door's next wait for one.
struct Figure {
  const char* what;
  size_t bytes = 0;
  int count = 0;  // how many keys it covers
};

struct Caller {
  testsupport::MemoryLine line;
  // Decides the next key at each wait; none hangs up.
  std::function<std::optional<std::string>()> next;
  size_t sinceKey = 0;  // bytes since the last key
  size_t total = 0;
  std::string lastKey;
  std::function<void(const std::string&, size_t)> onAnswer;  // key and what it cost
};
Caller callerEnd;

void AtKeyWait() {
  platform::Machine& m = platform::machine();
  if (!callerEnd.line.toDevice.empty() || comm::CharReady()) return;
  for (int i = 0; i < 100000 && !comm::OutputEmpty(); ++i) m.Pump();
  m.Pump();
  size_t n = callerEnd.line.Take().size();
  callerEnd.line.room = 1 << 20;
  callerEnd.sinceKey += n;
  callerEnd.total += n;
  if (!callerEnd.lastKey.empty() && callerEnd.onAnswer)
    callerEnd.onAnswer(callerEnd.lastKey, callerEnd.sinceKey);
  callerEnd.sinceKey = 0;
  std::optional<std::string> key = callerEnd.next();
  if (!key) {
    callerEnd.line.carrier = false;
    return;
  }
  callerEnd.lastKey = *key;
  callerEnd.line.Send(*key);
}

std::optional<std::string> ArrowToward(int column, int row) {
  std::string arrow = caller::NextArrowKey(minefield.cursorX, minefield.cursorY, column, row,
                                           minefield.width, minefield.height);
  if (arrow.empty()) return std::nullopt;
  return arrow;
}

int Adjacent(int c, int r) { return game::CountAdjacentMines(int16_t(c), int16_t(r)); }

int CoveredSquares() {
  int n = 0;
  for (int r = 0; r < minefield.height; ++r)
    for (int c = 0; c < minefield.width; ++c)
      n += minefield.cells[c][r] == game::Covered || minefield.cells[c][r] == game::CoveredMine;
  return n;
}

}  // namespace

int main() {
  platform::Machine& m = platform::machine();
  m.clock.SetVirtual((platform::DaysFromCivil({1995, 2, 28}) * 86400 + 12 * 3600) *
                     platform::kUsPerSecond);
  m.Reset();
  fs::path dir = fs::temp_directory_path() / ("glint-bench-ansi-" + std::to_string(getpid()));
  fs::create_directories(dir / "GLINTFLD");
  platform::SetDriveRoot('C', dir.string());
  platform::Uart uart(m, 0x3F8, 4, &callerEnd.line);
  platform::FarPtr keyboardBios = m.GetVector(0x16);
  m.HookVector(0x16, [&](platform::Regs& r) {
    uint8_t function = r.ah();
    m.Call(keyboardBios, r);
    if ((function == 0x01 || function == 0x11) && r.zero) AtKeyWait();
  }).Keep();

  Figure board{"new Expert board (the skill answer to the next key wait)"};
  Figure step{"cursor step (average)"};
  Figure one{"uncover one numbered square"};
  Figure flood{"uncover an empty square (flood fill)"};
  Figure redraw{"full redraw (^W)"};
  Figure game{"whole Expert game to the win's high-score list"};  // count: keys
  int floodSquares = 0, moves = 0;

  // The plan, in phases; each gives keys until it is done. A phase is set when its key
  // goes out, so the answer's figure knows what it answered.
  enum Phase { kSkill, kToNumber, kNumber, kToEmpty, kEmpty, kRedraw, kWin, kList, kQuit, kYes, kEnd };
  Phase phase = kSkill;
  int coveredBefore = 0;
  callerEnd.onAnswer = [&](const std::string& key, size_t bytes) {
    if (key == "E") board = {board.what, bytes, 1};
    if (phase >= kToNumber && phase <= kWin) {
      game.bytes += bytes;
      ++game.count;
    }
    if (key.size() == 3 && key[0] == '\x1b') {  // a cursor key
      step.bytes += bytes;
      ++step.count;
    }
    if (key == "\r" && phase == kNumber) one = {one.what, bytes, 1};
    if (key == "\r" && phase == kEmpty) {
      flood = {flood.what, bytes, 1};
      floodSquares = coveredBefore - CoveredSquares();
    }
    if (key == "\x17") redraw = {redraw.what, bytes, 1};
  };
  // Walks to the first covered safe square that shows a number (or none) and opens it.
  auto openSquare = [&](bool empty, Phase opened) -> std::optional<std::string> {
    for (int r = 0; r < minefield.height; ++r)
      for (int c = 0; c < minefield.width; ++c) {
        if (minefield.cells[c][r] != game::Covered || (Adjacent(c, r) == 0) != empty) continue;
        if (auto arrow = ArrowToward(c, r)) return arrow;
        phase = opened;
        coveredBefore = CoveredSquares();
        ++moves;
        return "\r";
      }
    return std::nullopt;
  };
  callerEnd.next = [&]() -> std::optional<std::string> {
    switch (phase) {
      case kSkill:
        phase = kToNumber;
        return "E";
      case kToNumber:
        if (auto key = openSquare(false, kNumber)) return key;
        [[fallthrough]];
      case kNumber:
        phase = kToEmpty;
        [[fallthrough]];
      case kToEmpty:
        if (auto key = openSquare(true, kEmpty)) return key;
        [[fallthrough]];
      case kEmpty:
        phase = kRedraw;
        return "\x17";
      case kRedraw:
        phase = kWin;
        [[fallthrough]];
      case kWin:
        if (!minefield.gameOver) {
          for (int r = 0; r < minefield.height; ++r)
            for (int c = 0; c < minefield.width; ++c) {
              uint8_t s = minefield.cells[c][r];
              if (s != game::CoveredMine && s != game::Covered) continue;
              if (auto arrow = ArrowToward(c, r)) return arrow;
              ++moves;
              return std::string(s == game::CoveredMine ? " " : "\r");
            }
        }
        phase = kList;  // the list after the win waits for a key
        return "x";
      case kList:
        phase = kQuit;
        return "Q";
      case kQuit:
        phase = kYes;
        return "Y";
      case kYes:
        phase = kEnd;
        return "x";
      case kEnd:
        break;
    }
    return std::nullopt;
  };

  char* argv[] = {const_cast<char*>("glintfield"), const_cast<char*>("-c1"),
                  const_cast<char*>("-s2400"), const_cast<char*>("-t60"),
                  const_cast<char*>("Bench"), const_cast<char*>("Caller"), nullptr};
  int code = m.Run([&] { game::RunProgram(6, argv); });
  callerEnd.total += callerEnd.line.Take().size();
  fs::remove_all(dir);

  auto show = [](const Figure& f, const char* extra = "") {
    double perKey = f.count > 0 ? double(f.bytes) / f.count : double(f.bytes);
    std::printf("%-58s %8.1f bytes  %7.2f s at 2400 bps%s\n", f.what, perKey, perKey * 10 / 2400,
                extra);
  };
  std::printf("door's exit code %d\n", code);
  show(board);
  show(step);
  show(one);
  char opened[64];
  std::snprintf(opened, sizeof opened, "  (%d squares opened)", floodSquares);
  show(flood, opened);
  show(redraw);
  char movesText[64];
  std::snprintf(movesText, sizeof movesText, "  (%d moves and %d cursor steps)", moves, step.count);
  show({game.what, game.bytes, 0}, movesText);
  std::printf("%-58s %8zu bytes\n", "whole call, start to hang-up", callerEnd.total);
  return 0;
}
