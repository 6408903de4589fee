// The program: starts the units lowest layer first, opens the door, asks for a skill
// level and runs the game loop, one move at a time, until the caller quits or the time
// runs out. GetMove is the whole input dispatcher of the game.
#include "game/game_main.h"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "door/about.h"
#include "door/call_log.h"
#include "door/door.h"
#include "door/host_files.h"
#include "door/key_input.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "files/record_file.h"
#include "files/shared_file.h"
#include "game/end_of_game.h"
#include "game/game_log.h"
#include "game/help.h"
#include "game/high_scores.h"
#include "game/minefield.h"
#include "game/presentation.h"
#include "host/host_interface.h"
#include "host/multitasker.h"
#include "platform/bios/console.h"
#include "platform/core/machine.h"
#include "rip/rip_writer.h"
#include "ui/button_set.h"
#include "ui/local_mouse.h"
#include "ui/text_window.h"

namespace game {

namespace {

constexpr const char* kProductName = "Corvane Glintfield";
constexpr const char* kVersion = "v1.00";

// Control keys of the game (the cursor diamond of ^E ^S ^D ^X, redraw, click reports).
constexpr door::KeyCode kCtrlD = 4;
constexpr door::KeyCode kCtrlE = 5;
constexpr door::KeyCode kCtrlJ = 10;  // a click report that asks to mark
constexpr door::KeyCode kCtrlK = 11;  // a click report that asks to uncover
constexpr door::KeyCode kCtrlS = 19;
constexpr door::KeyCode kCtrlW = 23;
constexpr door::KeyCode kCtrlX = 24;
constexpr door::KeyCode kSpace = ' ';

void ClearSelection() {
  minefield.selectedX = -1;
  minefield.selectedY = -1;
}

bool HasSelection() { return minefield.selectedX != -1 || minefield.selectedY != -1; }

// Selects (column, row) when it lies on the board; otherwise leaves no selection.
void SelectIfOnBoard(int16_t column, int16_t row) {
  if (column >= 0 && column < minefield.width && row >= 0 && row < minefield.height) {
    minefield.selectedX = column;
    minefield.selectedY = row;
  } else {
    ClearSelection();
  }
}

// A local click (in lastClick) on the text mirror picks the square under it.
void MapLocalClick() {
  SelectIfOnBoard(int16_t(door::lastClick.column - presentation.mirrorColumn),
                  int16_t(door::lastClick.row - presentation.mirrorRow));
}

door::KeyCode UpperCase(door::KeyCode key) {
  return key >= 'a' && key <= 'z' ? door::KeyCode(key - 'a' + 'A') : key;
}

bool IsDialogKey(door::KeyCode key) {
  return key == door::kKeyEsc || key == 'A' || key == 'N' || key == 'S';
}

bool PausesClock(door::KeyCode key) {
  return key == kCtrlW || key == door::kKeyEsc || key == 'A' || key == 'H' || key == 'N' ||
         key == 'S';
}

// A click report after ^J or ^K: "xxxx:yyyy", the pointer's x and y in screen pixels.
constexpr int kReportLength = 9;
constexpr int kReportColon = 4;  // where the colon stands
// A terminal sends a report in one burst: what follows a broken report within this
// many ticks is taken as its rest.
constexpr uint16_t kReportGapTicks = 2;

bool IsReportCharacter(door::KeyCode ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F') ||
         ch == ':';
}

// A key that came right behind a broken report and is no part of it: the next key
// GetMove takes.
std::optional<door::KeyCode> keyAfterReport;

// The rest of a report that broke part way (a terminal that writes the position in
// hexadecimal, say) goes too, up to the report's length: left to the dispatcher, its
// 'a' would open the About box. An Esc among it still ends the move at once.
door::KeyCode SkipRestOfReport(door::KeyCode breaker, int left) {
  while (left-- > 0 && door::KeyArrivesWithin(kReportGapTicks)) {
    door::KeyCode ch = door::GetKey();
    if (ch == door::kKeyEsc) return ch;
    if (!IsReportCharacter(ch)) {
      keyAfterReport = ch;
      break;
    }
  }
  return breaker;
}

// The rest of a click report after ^J or ^K. Returns the key of this step: 0 when the
// report was whole (the square under the pointer is selected when there is one), else
// the character that broke it.
door::KeyCode ReadClickReport() {
  ClearSelection();
  int16_t x = 0;
  int16_t y = 0;
  for (int i = 0; i < kReportLength; ++i) {
    door::KeyCode ch = door::GetKey();
    bool expected = i == kReportColon ? ch == ':' : ch >= '0' && ch <= '9';
    if (!expected) {
      return ch == door::kKeyEsc ? ch : SkipRestOfReport(ch, kReportLength - 1 - i);
    }
    int16_t& value = i < kReportColon ? x : y;
    if (i != kReportColon) value = int16_t(value * 10 + (ch - '0'));
  }
  // Signed 16-bit division truncating toward zero: a click just left of the board
  // (x 99 with the board at 100) still lands in column 0.
  int16_t column = int16_t(int16_t(x - presentation.boardLeft) / presentation.cellWidth);
  int16_t row = int16_t(int16_t(y - presentation.boardTop) / presentation.cellHeight);
  SelectIfOnBoard(column, row);
  return 0;
}

// Space in a RIPscrip terminal that sends it as a plain key (its one-pixel button's
// hotkey unheeded): the board's clicks switch between uncovering and marking.
void ToggleClickMarks() {
  if (minefield.gameOver) return;  // a finished grid takes commands only
  presentation.clickMarks = !presentation.clickMarks;
  ShowStatus(true, presentation.clickMarks ? kClickMarksStatus : kClickUncoversStatus);
}

// A new grid starts with clicks that uncover.
void StartGrid(bool openHighScores) {
  presentation.clickMarks = false;
  NewGame(openHighScores);
}

void Redraw() {
  DrawScreen();
  ShowGameState(true);
}

// The confirmation of Esc or Q; Esc when the caller wants out, else 0.
door::KeyCode ConfirmQuit() {
  if (door::timeLimit.Expired()) return door::kKeyEsc;
  const char* question = minefield.gameOver ? "Exit the Game?" : "Abort this Grid?";
  return door::Prompt(nullptr, "YN", "", question) == 'Y' ? door::kKeyEsc : 0;
}

void SelectCursorSquare(uint8_t action) {
  if (!minefield.keyboardCursor) return;
  minefield.markAction = action;
  minefield.selectedX = minefield.cursorX;
  minefield.selectedY = minefield.cursorY;
}

// One key of the dispatch table. redrawNeeded tells whether a dialog left the board's
// square style unknown (false when the dialog redrew the board itself).
door::KeyCode Dispatch(door::KeyCode key, bool& redrawNeeded) {
  Minefield& mf = minefield;
  redrawNeeded = true;
  switch (key) {
    case door::kKeyUp:
    case kCtrlE:
      MoveCursor(0, -1);
      break;
    case door::kKeyDown:
    case kCtrlX:
      MoveCursor(0, 1);
      break;
    case door::kKeyLeft:
    case kCtrlS:
      MoveCursor(-1, 0);
      break;
    case door::kKeyRight:
    case kCtrlD:
      MoveCursor(1, 0);
      break;
    case door::kKeyHome:
      if (mf.cursorX != 0) MoveCursor(int16_t(-mf.cursorX), 0);
      break;
    case door::kKeyEnd:
      if (mf.cursorX != mf.width - 1) MoveCursor(int16_t(mf.width - 1 - mf.cursorX), 0);
      break;
    case door::kKeyPgUp:
      if (mf.cursorY != 0) MoveCursor(0, int16_t(-mf.cursorY));
      break;
    case door::kKeyPgDn:
      if (mf.cursorY != mf.height - 1) MoveCursor(0, int16_t(mf.height - 1 - mf.cursorY));
      break;
    case door::kKeyEnter:
      SelectCursorSquare(kUncover);
      break;
    case kSpace:
      if (mf.keyboardCursor) {
        SelectCursorSquare(kMark);
      } else if (door::doorParams.ripMode) {
        ToggleClickMarks();
      }
      break;
    case kCtrlJ:
      mf.markAction = kMark;
      return ReadClickReport();
    case kCtrlK:
      mf.markAction = presentation.clickMarks ? kMark : kUncover;
      return ReadClickReport();
    case 'A':
      redrawNeeded = door::ShowAbout(kProductName, kVersion, door::kAboutCredit);
      if (!redrawNeeded) Redraw();
      break;
    case 'H':
      ShowHelp();
      if (door::doorParams.remote && door::doorParams.ripMode) Redraw();
      break;
    case 'N': {
      uint8_t level = SelectSkill();
      if (level != 0) {
        LogAbortIfPlaying();
        mf.skillLevel = level;
        StartGrid(false);
        redrawNeeded = false;
      }
      break;
    }
    case 'S':
      ShowHighScores();
      break;
    case kCtrlW:
      Redraw();
      break;
    case door::kKeyEsc:
      return ConfirmQuit();
    default:
      break;
  }
  return key;
}

}  // namespace

void StartUnits(int argc, char** argv) {
  // The local console and the program's own records first.
  platform::console::Start();
  ui::TextWindowStart();
  std::vector<std::string> parameters;
  for (int i = 1; i < argc; ++i) parameters.emplace_back(argv[i]);
  door::SetCommandLine(std::move(parameters));

  host::StartMultitasker();
  host::DetectMultitasker();
  host::DetectHostService();
  comm::InstallPortService();
  rip::RipWriterInit();
  files::StartSharedFiles();
  door::StartHostFiles();
  ui::LocalMouseStart();
  ui::MouseInit();
  comm::StartConsoleHooks();

  StartMinefield();
  StartPresentation();
  StartHighScores();
  StartHelp();
  door::StartTimers();
  door::StartKeyInput();
  door::StartPrompt();
  // Last: the door framework, which seeds the random generator before the first grid.
  door::StartDoor();
}

uint8_t SelectSkill() {
  ui::ButtonSet buttons;
  buttons.AddButton('N', 2, "", "Novice", "N");
  buttons.AddButton('I', 0, "", "Inter", "I");
  buttons.AddButton('E', 0, "", "Expert", "E");
  buttons.AddStandardButton('C', 0);
  char answer = door::Prompt(&buttons, "NIEC", kProductName, "Select A Skill Level:");
  switch (answer) {
    case 'N':
      return Novice;
    case 'I':
      return Intermediate;
    case 'E':
      return Expert;
    default:
      return 0;
  }
}

door::KeyCode GetMove() {
  Minefield& mf = minefield;
  ClearSelection();
  keyAfterReport.reset();
  door::KeyCode key;
  do {
    bool keyFromGetKey = false;
    if (door::timeLimit.Expired()) {
      door::timeLimit.Refresh();
      key = door::kKeyEsc;
    } else if (keyAfterReport) {
      key = UpperCase(*keyAfterReport);
      keyAfterReport.reset();
    } else {
      key = UpperCase(door::GetKey());
      keyFromGetKey = true;
    }

    bool localClick = false;
    // keyFromMouse speaks of the last key GetKey gave. The Esc of an expired limit is
    // no click: taking the old click again would repeat its move for ever.
    if (keyFromGetKey && door::keyFromMouse) {
      mf.markAction = door::lastClick.button == 1 ? kUncover : kMark;
      localClick = true;
    }
    if (key == kSpace && door::localMouseActive && !mf.keyboardCursor) {
      // Space marks the square under the local pointer.
      ui::MouseState(door::lastClick);
      mf.markAction = kMark;
      localClick = true;
    }
    if (localClick) {
      MapLocalClick();
      key = 0;
    }

    if (key == 'Q') key = door::kKeyEsc;
    bool dialogKey = IsDialogKey(key);
    if (dialogKey && door::doorParams.ripMode) {
      presentation.clipboardLook = kNoClipboard;
      ClearSelection();
    }
    if (PausesClock(key)) mf.gameClock.Pause();

    bool lookUnknown = true;
    key = Dispatch(key, lookUnknown);

    if (mf.gameClock.paused) mf.gameClock.Resume();
    // A dialog drew with button styles of its own.
    if (dialogKey && lookUnknown && door::doorParams.ripMode) {
      SetCellLook(kNoLook);
      rip::RipFlush();
    }
    // A finished grid takes commands only.
    if (mf.gameOver) ClearSelection();
  } while (!HasSelection() && key != door::kKeyEsc);
  return key;
}

void CloseGame() {
  files::CloseRecordFile(highScoreFile);
  door::CloseDoor();
}

// The call, from the units' start to CloseGame.
static void RunCall(int argc, char** argv) {
  StartUnits(argc, argv);
  door::OpenDoor();
  door::LogCallStart();
  if (door::doorParams.hostResident)
    hostDateStyle = {door::HostDayFirstDates(), door::HostTwentyFourHourTimes()};

  // The game's own colours for the prompt and the help viewer; each set keeps its
  // fourth colour.
  door::promptColors.background = 3;
  door::promptColors.text = 0;
  door::promptColors.hotkey = 14;
  viewerColors.innerBackground = 2;
  viewerColors.inner = 0;
  viewerColors.frameBackground = 2;

  door::EnableLocalMouse(true);
  uint8_t level = SelectSkill();
  if (level != 0) {
    minefield.skillLevel = level;
    StartGrid(true);
    door::KeyCode key;
    do {
      key = GetMove();
      if (key == door::kKeyEsc) {
        door::CallerLeaves();
        ShowStatus(true, minefield.gameOver ? "Exiting program." : "Game aborted.");
      } else {
        ApplyMove();
        if (IsWon()) {
          minefield.gameOver = true;
          CelebrateWin();
        }
      }
    } while (key != door::kKeyEsc);
    if (!door::timeLimit.Expired()) ShowHighScores();
  }
  CloseGame();
}

int RunProgram(int argc, char** argv) {
  door::StartCallLog();
  try {
    RunCall(argc, argv);
  } catch (const platform::ProgramExit& e) {
    LogCallEnd(e.code, false);  // however the call was ended, before its exit steps
    throw;
  }
  LogCallEnd(0, true);
  return 0;
}

}  // namespace game
