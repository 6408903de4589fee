// A caller without RIPscrip sees what the sysop sees: the whole program runs in this
// process on the machine's virtual clock, with its own UART driver on an emulated
// 16550A whose line is in memory. Every byte the door sends the caller goes into an
// independent terminal emulator (libvterm, 80 x 25, code page 437); each time the door
// waits for a key, the caller's screen is compared with the local one (B800) cell for
// cell, rows 1 to 24 (row 25 is the sysop's status row, which is not mirrored).
//
// The caller plays with keys only, cursor keys as ANSI sequences. The test knows the
// mines from the game's own record, so the game goes the same way on every run.
#include <gtest/gtest.h>

#ifdef GLINT_HAVE_VTERM
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "caller/arrow_keys.h"
#include "comm/port_service.h"
#include "game/game_main.h"
#include "game/minefield.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/uart.h"
#include "support/ansi_screen.h"
#include "support/golden.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

namespace fs = std::filesystem;
using game::minefield;
using Key = std::optional<std::string>;


// A step of the caller's plan: it gives the next key each time the door waits, until
// it has none left. The text, when given, must be on the caller's screen as it starts.
struct Phase {
  std::string name;
  std::string shows;
  std::function<Key()> next;
};

Phase Keys(std::string name, std::string shows, std::vector<std::string> keys) {
  auto left = std::make_shared<std::deque<std::string>>(keys.begin(), keys.end());
  return {std::move(name), std::move(shows), [left]() -> Key {
            if (left->empty()) return std::nullopt;
            std::string k = left->front();
            left->pop_front();
            return k;
          }};
}

// One arrow toward the square, the shorter way round, or nothing when the cursor is on it.
Key ArrowToward(int column, int row) {
  std::string arrow = caller::NextArrowKey(minefield.cursorX, minefield.cursorY, column, row,
                                           minefield.width, minefield.height);
  if (arrow.empty()) return std::nullopt;
  return arrow;
}

// Walks the cursor to the square the chooser picks and presses the key there, once.
Phase Move(std::string name, std::string shows,
           std::function<bool(int, int)> wanted, std::string key) {
  auto done = std::make_shared<bool>(false);
  return {std::move(name), std::move(shows), [=]() -> Key {
            if (*done) return std::nullopt;
            for (int row = 0; row < minefield.height; ++row)
              for (int col = 0; col < minefield.width; ++col) {
                if (!wanted(col, row)) continue;
                if (Key arrow = ArrowToward(col, row)) return arrow;
                *done = true;
                return key;
              }
            return std::nullopt;
          }};
}

// Marks every mine and uncovers every other square, one key at a time, to the win.
Phase Win(std::string name, std::string shows) {
  return {std::move(name), std::move(shows), []() -> Key {
            if (minefield.gameOver) return std::nullopt;
            for (int row = 0; row < minefield.height; ++row)
              for (int col = 0; col < minefield.width; ++col) {
                uint8_t s = minefield.cells[col][row];
                if (s != game::CoveredMine && s != game::Covered) continue;
                if (Key arrow = ArrowToward(col, row)) return arrow;
                return std::string(s == game::CoveredMine ? " " : "\r");
              }
            return std::nullopt;
          }};
}

bool IsMine(int col, int row) { return minefield.cells[col][row] == game::CoveredMine; }
bool IsCoveredNumber(int col, int row) {
  return minefield.cells[col][row] == game::Covered &&
         game::CountAdjacentMines(int16_t(col), int16_t(row)) > 0;
}
bool IsCoveredEmpty(int col, int row) {
  return minefield.cells[col][row] == game::Covered &&
         game::CountAdjacentMines(int16_t(col), int16_t(row)) == 0;
}

// Run twice: with a terminal of the PC's character set, and with the door's stream in
// UTF-8 (the ,utf8 line option) on a UTF-8 terminal.
class AnsiMirrorCall : public testsupport::MachineTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    dir = fs::temp_directory_path() / ("glint-ansi-mirror-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "GLINTFLD");
    platform::SetDriveRoot('C', dir.string());
    uart = std::make_unique<platform::Uart>(m, 0x3F8, 4, &line);
    // Below the door's keyboard hook: the door asks here, through the hook, whether the
    // sysop typed a key, on every turn of its wait for one.
    keyboardBios = m.GetVector(0x16);
    keyWatch = m.HookVector(0x16, [this](platform::Regs& r) {
      uint8_t function = r.ah();
      m.Call(keyboardBios, r);
      if ((function == 0x01 || function == 0x11) && r.zero) AtKeyWait();
    });
  }
  void TearDown() override {
    keyWatch.Undo();
    MachineTest::TearDown();
    uart.reset();
    platform::DosCloseAll();
    fs::remove_all(dir);
  }

  // The door waits for a key and has read everything the caller sent.
  void AtKeyWait() {
    if (!line.toDevice.empty() || comm::CharReady()) return;
    for (int i = 0; i < 100000 && !comm::OutputEmpty(); ++i) m.Pump();
    m.Pump();
    line.room = 1 << 20;
    TakeOutput();
    ++waits;
    std::string where = "wait " + std::to_string(waits) + " (" + current + ", after " +
                        testsupport::Visible(lastKey) + ")";
    std::string diff = caller.DifferencesFromLocalScreen();
    if (!diff.empty()) failures.push_back(where + ":\n" + diff);

    Key key;
    while (!phases.empty()) {
      if (!phaseStarted) StartPhase(where);
      key = phases.front().next();
      if (key) break;
      phases.pop_front();
      phaseStarted = false;
    }
    if (!key) {
      line.carrier = false;  // the plan ran out before the door ended: hang up
      return;
    }
    lastKey = *key;
    line.Send(*key);
  }
  void StartPhase(const std::string& where) {
    phaseStarted = true;
    current = phases.front().name;
    if (!phases.front().shows.empty() && !caller.Contains(phases.front().shows))
      failures.push_back(where + ": \"" + phases.front().shows + "\" is not on the caller's screen");
    seen.push_back(current);
  }
  void TakeOutput() {
    std::string bytes = line.Take();
    sent += bytes.size();
    if (utf8) bytes = platform::StreamToUtf8(bytes);  // what a ,utf8 line sends
    caller.Feed(bytes);
  }

  int Run(std::vector<Phase> plan) {
    phases.assign(plan.begin(), plan.end());
    current = "start";
    std::vector<std::string> args = {"glintfield", "-c1", "-s38400", "-t60", "Ansi", "Caller"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int code = m.Run([&] { game::RunProgram(int(argv.size()), argv.data()); });
    TakeOutput();
    return code;
  }

  fs::path dir;
  testsupport::MemoryLine line;
  std::unique_ptr<platform::Uart> uart;
  platform::FarPtr keyboardBios;
  platform::Registration keyWatch;
  bool utf8 = GetParam();
  testsupport::AnsiScreen caller{utf8};
  std::deque<Phase> phases;
  std::string current, lastKey;
  std::vector<std::string> seen;
  std::vector<std::string> failures;
  bool phaseStarted = false;
  int waits = 0;
  size_t sent = 0;
};

TEST_P(AnsiMirrorCall, TheCallersScreenIsTheLocalScreenAtEveryKeyWait) {
  int code = Run({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Win("Novice to a win", "Novice"),
      Keys("high scores after the win", "Novice High Scores", {"x"}),
      Keys("help", "", {"H"}),
      Keys("leave the help", "Corvane Glintfield Help", {"x"}),
      Keys("About box", "", {"A"}),
      Keys("leave the About box", "v1.00", {"\r"}),
      Keys("new game", "", {"N"}),
      Keys("Intermediate", "Select A Skill Level:", {"I"}),
      Move("uncover a number", "Intermediate", IsCoveredNumber, "\r"),
      Move("mark a mine", "", IsMine, " "),
      Keys("unmark it", "", {" "}),
      Move("uncover an empty region", "", IsCoveredEmpty, "\r"),
      Keys("abort question", "", {"Q"}),
      Keys("keep playing", "Abort this Grid?", {"N"}),
      Keys("redraw", "", {"\x17"}),
      Keys("new game again", "", {"N"}),
      Keys("Expert", "Select A Skill Level:", {"E"}),
      Move("flood an empty region", "Expert", IsCoveredEmpty, "\r"),
      Move("step on a mine", "", IsMine, "\r"),
      Keys("high scores", "Blammo!", {"S"}),
      Keys("leave the list", "Expert High Scores", {"x"}),
      Keys("quit", "", {"Q"}),
      Keys("yes", "Exit the Game?", {"Y"}),
      Keys("the list at the end", "Expert High Scores", {"x"}),
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(current, "the list at the end") << "the door ended before the plan's end";
  EXPECT_LE(phases.size(), 1u);
  for (const std::string& f : failures) ADD_FAILURE() << f;
  EXPECT_GT(waits, 100);
  std::string diff = caller.DifferencesFromLocalScreen();
  EXPECT_EQ(diff, "") << "after the end";
  // The win is in the high-score file.
  std::error_code ec;
  EXPECT_EQ(fs::file_size(dir / "GLINTFLD" / "TOKMA.HSC", ec), 3981u) << ec.message();
  std::printf("%d key waits compared, %zu bytes sent to the caller\n", waits, sent);
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnsiMirrorCall, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& i) {
                           return i.param ? "Utf8Line" : "CodePage437";
                         });

}  // namespace

#else
TEST(AnsiMirrorCall, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found at configure time"; }
#endif
