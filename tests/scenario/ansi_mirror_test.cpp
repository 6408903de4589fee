// A caller without RIPscrip sees what the sysop sees: the whole program runs in this
// process on the machine's virtual clock, with its own UART driver on an emulated
// 16550A whose line is in memory. Every byte the door sends the caller goes into an
// independent terminal emulator (libvterm, 80 x 25, code page 437), which is held
// against the local screen (B800) cell for cell, rows 1 to 24 (row 25 is the sysop's
// status row, which is not mirrored):
// - each time the door waits for a key, the cursor too;
// - each time the door takes its screen out of the mirror to draw unseen (a dialog
//   opening or closing, the keyboard cursor's highlight), for what the caller was sent
//   last must be on the caller's screen by then: a dialog's answer is compared there;
// - after the door has ended, the cursor too.
//
// The same screens must come about when every line feed reaches the caller as CR LF, as
// a BBS's terminal layer, a pseudo-terminal with output processing or a telnet bridge
// may turn it.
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
#include "comm/console_hooks.h"
#include "comm/keyboard_hook.h"
#include "comm/port_service.h"
#include "comm/video_hook.h"
#include "game/game_main.h"
#include "game/minefield.h"
#include "platform/bios/cp437.h"
#include "platform/devices/uart.h"
#include "platform/dos/dos.h"
#include "support/ansi_screen.h"
#include "support/golden.h"
#include "support/machine_fixture.h"
#include "support/memory_line.h"

namespace {

namespace fs = std::filesystem;
using game::minefield;

// What the caller does at a key wait: send keys, or type nothing for a while.
struct Action {
  std::string keys;
  int64_t idleSeconds = 0;
};
using Step = std::optional<Action>;

// A step of the caller's plan: it gives the next action each time the door waits, until
// it has none left. The text, when given, must be on the caller's screen as it starts.
struct Phase {
  std::string name;
  std::string shows;
  std::function<Step()> next;
};

Phase Keys(std::string name, std::string shows, std::vector<std::string> keys) {
  auto left = std::make_shared<std::deque<std::string>>(keys.begin(), keys.end());
  return {std::move(name), std::move(shows), [left]() -> Step {
            if (left->empty()) return std::nullopt;
            Action a{left->front()};
            left->pop_front();
            return a;
          }};
}

// Nothing typed for so long: the door's inactivity time-out, or the call's time limit.
Phase Idle(std::string name, std::string shows, int64_t seconds) {
  auto done = std::make_shared<bool>(false);
  return {std::move(name), std::move(shows), [=]() -> Step {
            if (*done) return std::nullopt;
            *done = true;
            return Action{"", seconds};
          }};
}

// One arrow toward the square, the shorter way round, or nothing when the cursor is on it.
Step ArrowToward(int column, int row) {
  std::string arrow = caller::NextArrowKey(minefield.cursorX, minefield.cursorY, column, row,
                                           minefield.width, minefield.height);
  if (arrow.empty()) return std::nullopt;
  return Action{arrow};
}

// Walks the cursor to the square the chooser picks and presses the key there, once.
Phase Move(std::string name, std::string shows,
           std::function<bool(int, int)> wanted, std::string key) {
  auto done = std::make_shared<bool>(false);
  return {std::move(name), std::move(shows), [=]() -> Step {
            if (*done) return std::nullopt;
            for (int row = 0; row < minefield.height; ++row)
              for (int col = 0; col < minefield.width; ++col) {
                if (!wanted(col, row)) continue;
                if (Step arrow = ArrowToward(col, row)) return arrow;
                *done = true;
                return Action{key};
              }
            return std::nullopt;
          }};
}

// Marks every mine and uncovers every other square, one key at a time, to the win.
Phase Win(std::string name, std::string shows) {
  return {std::move(name), std::move(shows), []() -> Step {
            if (minefield.gameOver) return std::nullopt;
            for (int row = 0; row < minefield.height; ++row)
              for (int col = 0; col < minefield.width; ++col) {
                uint8_t s = minefield.cells[col][row];
                if (s != game::CoveredMine && s != game::Covered) continue;
                if (Step arrow = ArrowToward(col, row)) return arrow;
                return Action{s == game::CoveredMine ? " " : "\r"};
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

const char* const kUp = caller::kArrowUp;
const char* const kDown = caller::kArrowDown;
const char* const kLoneEsc = "\x1b";

// The way to the caller: the door's stream in code page 437 for a terminal that shows
// it, or in UTF-8 (the ,utf8 line option) for a UTF-8 terminal; every line feed as it
// is, or turned into CR LF on the way.
struct Way {
  const char* name;
  bool utf8;
  bool lineFeedsAsCrLf;
};

class AnsiMirrorCall : public testsupport::MachineTest, public testing::WithParamInterface<Way> {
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
    // Below the door's video hook: a call that comes straight here, not through the
    // hook, is local drawing the caller does not see.
    videoBios = m.GetVector(0x10);
    videoWatch = m.HookVector(0x10, [this](platform::Regs& r) {
      BeforeVideoCall();
      m.Call(videoBios, r);
    });
  }
  void TearDown() override {
    videoWatch.Undo();
    keyWatch.Undo();
    MachineTest::TearDown();
    uart.reset();
    platform::DosCloseAll();
    fs::remove_all(dir);
  }

  // Everything the door sent so far, on the caller's screen.
  void TakeOutput() {
    for (int i = 0; i < 100000 && !comm::OutputEmpty(); ++i) m.Pump();
    m.Pump();
    line.room = 1 << 20;
    std::string bytes = line.Take();
    sent += bytes.size();
    if (utf8) bytes = platform::StreamToUtf8(bytes);  // what a ,utf8 line sends
    if (GetParam().lineFeedsAsCrLf) {
      std::string translated;
      for (char c : bytes) translated += c == '\n' ? std::string("\r\n") : std::string(1, c);
      bytes = translated;
    }
    caller.Feed(bytes);
  }
  void Compare(const std::string& when, bool cursorToo) {
    std::string diff = testsupport::DifferencesFromLocalScreen(caller);
    if (cursorToo) diff = testsupport::CursorDifference(caller) + diff;
    if (!diff.empty()) failures.push_back(when + " (" + current + ", after " +
                                          testsupport::Visible(lastKey) + "):\n" + diff);
  }

  void BeforeVideoCall() {
    bool mirrored = comm::consoleOutput.videoNesting > 0;
    bool leaving = !mirrored && mirroredLast && comm::consoleHooks.hooksInstalled;
    mirroredLast = mirrored;
    if (!leaving || !m.InterruptsEnabled()) return;
    TakeOutput();
    ++unseenDrawings;
    Compare("unseen drawing " + std::to_string(unseenDrawings), false);
  }

  // The door waits for a key and has read everything the caller sent.
  void AtKeyWait() {
    if (!line.toDevice.empty() || comm::CharReady()) return;
    TakeOutput();
    // The time has not run out yet while nothing has come since the clock was moved on
    // (an unseen drawing, such as the sysop's status row, may have taken bytes already).
    if (idling && sent == sentBeforeIdle) return;
    idling = false;
    ++waits;
    std::string where = "wait " + std::to_string(waits);
    if (!comm::remoteKeyboard.keyQueue.Empty())
      failures.push_back(where + " (" + current + "): the door waits with keys queued");
    Compare(where, true);

    Step step;
    while (!phases.empty()) {
      if (!phaseStarted) StartPhase(where);
      step = phases.front().next();
      if (step) break;
      phases.pop_front();
      phaseStarted = false;
    }
    if (!step) {
      line.carrier = false;  // the plan ran out before the door ended: hang up
      return;
    }
    if (step->idleSeconds > 0) {
      idling = true;
      sentBeforeIdle = sent;
      m.clock.Advance(step->idleSeconds * platform::kUsPerSecond);
      m.UpdateClock();
    }
    lastKey = step->keys;
    line.Send(step->keys);
  }
  void StartPhase(const std::string& where) {
    phaseStarted = true;
    current = phases.front().name;
    if (!phases.front().shows.empty() && !caller.Contains(phases.front().shows))
      failures.push_back(where + ": \"" + phases.front().shows + "\" is not on the caller's screen");
  }

  // Plays the plan to the door's end, then holds the final screens against each other.
  void Play(std::vector<Phase> plan, const std::string& lastPhase) {
    phases.assign(plan.begin(), plan.end());
    current = "start";
    std::vector<std::string> args = {"glintfield", "-c1", "-s38400", "-t60", "Ansi", "Caller"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    int code = m.Run([&] { game::RunProgram(int(argv.size()), argv.data()); });
    TakeOutput();
    current = "the door's end";
    Compare("after the end", true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lastPhase, phases.empty() ? "" : phases.front().name)
        << "the door ended elsewhere in the plan";
    EXPECT_LE(phases.size(), 1u);
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::printf("%d key waits and %d unseen drawings compared, %zu bytes sent to the caller\n",
                waits, unseenDrawings, sent);
  }

  fs::path dir;
  testsupport::MemoryLine line;
  std::unique_ptr<platform::Uart> uart;
  platform::FarPtr keyboardBios, videoBios;
  platform::Registration keyWatch, videoWatch;
  bool utf8 = GetParam().utf8;
  testsupport::AnsiScreen caller{utf8};
  std::deque<Phase> phases;
  std::string current, lastKey;
  std::vector<std::string> failures;
  bool phaseStarted = false;
  bool mirroredLast = false;
  bool idling = false;
  size_t sentBeforeIdle = 0;
  int waits = 0, unseenDrawings = 0;
  size_t sent = 0;
};

TEST_P(AnsiMirrorCall, ATourOfTheGame) {
  Play({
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
  }, "the list at the end");
  EXPECT_GT(waits, 100);
  // The win is in the high-score file.
  std::error_code ec;
  EXPECT_EQ(fs::file_size(dir / "GLINTFLD" / "TOKMA.HSC", ec), 3981u) << ec.message();
}

TEST_P(AnsiMirrorCall, TheAbortDialogAnsweredYes) {
  Play({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Keys("down and uncover", "Novice", {kDown, "\r"}),
      Keys("abort question", "", {"Q"}),
      Keys("yes", "Abort this Grid?", {"Y"}),
      Keys("the list at the end", "Novice High Scores", {"x"}),
  }, "the list at the end");
}

TEST_P(AnsiMirrorCall, TheAbortDialogAnsweredNoThenEsc) {
  Play({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Keys("down and uncover", "Novice", {kDown, "\r"}),
      Keys("abort question", "", {"Q"}),
      Keys("no", "Abort this Grid?", {"N"}),
      Keys("up", "", {kUp}),
      Keys("abort question again", "", {kLoneEsc}),
      Keys("Esc, which is no", "Abort this Grid?", {kLoneEsc}),
      Keys("down", "", {kDown}),
      Keys("quit", "", {"Q"}),
      Keys("yes", "Abort this Grid?", {"Y"}),
      Keys("the list at the end", "Novice High Scores", {kLoneEsc}),
  }, "the list at the end");
}

TEST_P(AnsiMirrorCall, QuitFromTheList) {
  Play({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Move("step on a mine", "Novice", IsMine, "\r"),
      Keys("high scores", "Blammo!", {"S"}),
      Keys("leave the list", "Novice High Scores", {"q"}),
      Keys("quit", "", {"Q"}),
      Keys("no", "Exit the Game?", {"N"}),
      Keys("quit again", "", {"Q"}),
      Keys("yes", "Exit the Game?", {"Y"}),
      Keys("the list at the end", "Novice High Scores", {"\r"}),
  }, "the list at the end");
}

// Keys the door does not know come as Esc and the characters behind it, each read in
// turn; those it knows move the cursor.
TEST_P(AnsiMirrorCall, ShiftTabAndEndKeys) {
  Play({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Keys("End and Home", "Novice", {"\x1b[K", "\x1b[H", "\x1b[K"}),
      Keys("Shift-Tab", "", {"\x1b[Z"}),
      Keys("no", "Abort this Grid?", {"N"}),
      Keys("xterm's End", "", {"\x1b[F"}),
      Keys("no again", "Abort this Grid?", {"n"}),
      Keys("the keypad's middle key", "", {"\x1b[E"}),
      Keys("yes", "Abort this Grid?", {"Y"}),
      Keys("the list at the end", "Novice High Scores", {"x"}),
  }, "the list at the end");
}

// Five minutes without a key ask whether to abort, and five more answer no; when the
// call's hour is up the grid ends without the list.
TEST_P(AnsiMirrorCall, TimeOuts) {
  Play({
      Keys("skill question", "Select A Skill Level:", {"N"}),
      Keys("down", "Novice", {kDown}),
      Idle("nothing typed", "", 5 * 60 + 1),
      Idle("nothing typed in the dialog", "Abort this Grid?", 5 * 60 + 1),
      Keys("down again", "", {kDown}),
      Idle("the hour runs out", "", 61 * 60),
  }, "the hour runs out");
  EXPECT_TRUE(caller.Contains("Game aborted."));
  EXPECT_FALSE(caller.Contains("Novice High Scores"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnsiMirrorCall,
                         testing::Values(Way{"CodePage437", false, false},
                                         Way{"Utf8Line", true, false},
                                         Way{"LineFeedsAsCrLf", false, true}),
                         [](const testing::TestParamInfo<Way>& i) { return i.param.name; });

}  // namespace

#else
TEST(AnsiMirrorCall, NeedsLibvterm) { GTEST_SKIP() << "libvterm was not found at configure time"; }
#endif
