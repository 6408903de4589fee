#include "door/prompt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/console_hooks.h"
#include "door/door.h"
#include "door/key_input.h"
#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/mouse_driver.h"
#include "support/door_fixture.h"
#include "support/golden.h"
#include "support/screen.h"
#include "ui/button_set.h"
#include "ui/local_mouse.h"

namespace {

namespace keyboard = platform::keyboard;
namespace mouse = platform::mouse;
namespace console = platform::console;
using testsupport::ScreenRow;
using testsupport::scriptedCaller;

std::string Spaces(int n) { return std::string(n, ' '); }

class PromptTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    console::SetWindow(1, 1, 80, 24);  // the door's usual window above the status row
  }
  // Notes rows of the screen the first time the prompt waits for a key.
  void SnapshotWhileWaiting() {
    snapshotHook = m.HookVector(
        0x16,
        [this](platform::Regs& r) {
          if (snapshot.empty()) {
            for (int row = 1; row <= 25; ++row) snapshot.push_back(ScreenRow(row));
          }
          m.Call(previous16, r);
        },
        &previous16);
  }
  platform::Registration snapshotHook;
  platform::FarPtr previous16;
  std::vector<std::string> snapshot;  // rows 1 to 25
};

TEST_F(PromptTest, YesNoAcceptsEitherCaseIgnoresOtherKeysAndTakesEscAsNo) {
  struct Case {
    const char* name;
    std::string typed;
    char expected;
  };
  const Case cases[] = {
      {"y", "y", 'Y'},
      {"N", "N", 'N'},
      {"Esc", "\x1b", 'N'},
      {"x ignored", "xy", 'Y'},
      {"digits and space ignored", "1 n", 'N'},
  };
  for (const Case& c : cases) {
    keyboard::ClearBuffer();
    keyboard::PushText(c.typed);
    EXPECT_EQ(door::Prompt(nullptr, "YN", "", "Exit the Game?"), c.expected)
        << "case=" << c.name;
    EXPECT_FALSE(keyboard::KeyWaiting()) << "case=" << c.name;
  }
}

TEST_F(PromptTest, AnExpiredLimitAnswersWithTheLastAllowedKey) {
  door::timeLimit.Init(0);
  EXPECT_EQ(door::Prompt(nullptr, "NIEC", "", "Select A Skill Level:"), 'C');
}

TEST_F(PromptTest, WithOkAnyKeyAnswersO) {
  keyboard::PushKey(keyboard::ExtendedKey(keyboard::kScanLeft));
  EXPECT_EQ(door::Prompt(nullptr, "O", "", "Game over."), 'O');
}

TEST_F(PromptTest, LeavesTheScreenAndTheHotRegionsAsItFoundThem) {
  testsupport::FillScreenPattern();
  std::string before = testsupport::ScreenText();
  std::string attrsBefore = testsupport::ScreenAttrs(12, 1, 80);
  door::EnableLocalMouse(true);
  ui::HotRegionList* boardRegions = door::activeHotRegions;

  keyboard::PushText("y");
  door::Prompt(nullptr, "YN", "", "Exit the Game?");

  EXPECT_EQ(testsupport::ScreenText(), before);
  EXPECT_EQ(testsupport::ScreenAttrs(12, 1, 80), attrsBefore);
  EXPECT_EQ(door::activeHotRegions, boardRegions);
}


// Found by fuzzing a whole call: a caller who hung up during a prompt ended the program
// with the prompt's list of hot regions in place and the board's list lost.
TEST_F(PromptTest, ACarrierLossDuringThePromptPutsTheHotRegionsBack) {
  ConnectCaller();
  door::EnableLocalMouse(true);
  ui::HotRegionList* boardRegions = door::activeHotRegions;
  scriptedCaller().carrier = false;

  int code = m.Run([] { door::Prompt(nullptr, "YN", "", "Exit the Game?"); });

  EXPECT_EQ(code, 1);
  EXPECT_EQ(door::activeHotRegions, boardRegions);
}
TEST_F(PromptTest, WindowFitsTheButtonsOrTheQuestion) {
  // One "Ok" button: buttons 7 wide, the window max(13, question + 6) wide, 7 high,
  // centred over rows 1 to 24 (top row 8).
  struct Case {
    const char* name;
    std::string question;
    int width;
  };
  const Case cases[] = {
      {"short question", "Go?", 13},
      {"long question", "A question of thirty characters", 37},
  };
  for (const Case& c : cases) {
    snapshot.clear();
    SnapshotWhileWaiting();
    ui::ButtonSet ok;
    ok.AddButton(' ', 2, "", "Ok", "^M");
    keyboard::PushText("z");
    EXPECT_EQ(door::Prompt(&ok, "O", "", c.question), 'O') << "case=" << c.name;
    EXPECT_TRUE(ok.IsEmpty()) << "case=" << c.name;
    snapshotHook.Undo();
    ASSERT_EQ(snapshot.size(), 25u) << "case=" << c.name;

    int w = c.width;
    int left = (80 - w) / 2;  // column of the left frame line
    std::string top;
    for (int i = 0; i < w - 2; ++i) top += "═";
    std::string question = Spaces(w - 2);
    question.replace((w - c.question.size()) / 2 - 1, c.question.size(), c.question);
    std::string buttons = Spaces(w - 2);
    buttons.replace((w - 7) / 2 - 1, 7, "  Ok   ");

    EXPECT_EQ(snapshot[7], Spaces(left - 1) + "╔" + top + "╗" + Spaces(80 - left - w + 1))
        << "case=" << c.name;
    EXPECT_EQ(snapshot[9].substr(left - 1, w + 4), "║" + question + "║")
        << "case=" << c.name;
    std::string buttonRow = snapshot[11].substr(left - 1);
    EXPECT_EQ(buttonRow.substr(0, buttonRow.find("▄")), "║" + buttons.substr(0, (w - 7) / 2 + 6))
        << "case=" << c.name;
  }
}

TEST_F(PromptTest, AClickOnAButtonOrItsShadowAnswersLikeItsHotkey) {
  mouse::SetPresent(true);
  ui::MouseInit();
  door::EnableLocalMouse(true);
  // "Exit the Game?" with Yes and No: the window is 23 wide from column 28; the buttons
  // are 7 wide at columns 31 and 41 of row 12, their shadows at 38 and 48.
  struct Case {
    const char* name;
    int col;
    char expected;
  };
  const Case cases[] = {{"Yes", 31, 'Y'}, {"No", 47, 'N'}, {"No's shadow", 48, 'N'}};
  // A click that missed would repeat for as long as the button is held: let go after a
  // while, so that a miss fails the case instead of waiting for ever.
  int polls = 0;
  bool missed = false;
  platform::FarPtr previous;
  platform::Registration letGo = m.HookVector(
      0x16,
      [&](platform::Regs& r) {
        if (++polls == 100) {
          missed = true;
          mouse::Release(mouse::kLeftButton);
        }
        m.Call(previous, r);
      },
      &previous);
  for (const Case& c : cases) {
    polls = 0;
    missed = false;
    mouse::MoveToCell(12, c.col);
    mouse::Press(mouse::kLeftButton);
    EXPECT_EQ(door::Prompt(nullptr, "YN", "", "Exit the Game?"), c.expected)
        << "case=" << c.name;
    EXPECT_FALSE(missed) << "case=" << c.name;
    mouse::Release(mouse::kLeftButton);
    m.clock.Advance(platform::kUsPerSecond);
  }
}

TEST_F(PromptTest, ARipCallerGetsTheDialogToo) {
  ConnectCaller();
  door::doorParams.ripMode = true;
  testsupport::scriptedCaller().Send("n");
  EXPECT_EQ(door::Prompt(nullptr, "YN", "", "Exit the Game?"), 'N');
  EXPECT_NE(ripOut.find("<>Yes<>Y"), std::string::npos);
  EXPECT_NE(ripOut.find("<>No<>N"), std::string::npos);
  EXPECT_NE(ripOut.find("Exit the Game?"), std::string::npos);
}

TEST_F(PromptTest, TextButtonHighlightsItsHotkeyAndDrawsAShadow) {
  door::buttonColors = {1, 14, 15, 0};
  door::EnableLocalMouse(true);
  door::DrawTextButton(60, 10, 13, 'N', 'N', "New Game");
  EXPECT_EQ(ScreenRow(10, 60, 73), "  New Game   ▄");
  EXPECT_EQ(ScreenRow(11, 61, 73), "▀▀▀▀▀▀▀▀▀▀▀▀▀");
  // Text yellow on blue, the N white on blue, the shadow black on the screen's black.
  EXPECT_EQ(testsupport::ScreenAttrs(10, 60, 73),
            "1E1E1F1E1E1E1E1E1E1E1E1E1E00");
  EXPECT_EQ(console::TextAttr(), 0x07);  // put back
  ASSERT_EQ(door::activeHotRegions->count, 1);
  const ui::HotRegion& region = door::activeHotRegions->regions[0];
  EXPECT_EQ(region.text, "N");
  EXPECT_EQ(region.top, 10);
  EXPECT_EQ(region.bottom, 10);
  EXPECT_EQ(region.left, 60);
  EXPECT_EQ(region.right, 73);
}

// An ANSI caller sees the local screen through the console mirror; a screen update
// takes the mirror out while drawing and sends only the cells that changed.
class ScreenUpdateTest : public testsupport::DoorTest {
 protected:
  // The door's console hooks on a caller's line, and what they sent cleared.
  void MirrorToCaller() {
    ConnectCaller();
    comm::InstallConsoleHooks();
    console::SetTextAttr(0x07);
    console::GotoXY(1, 1);
    scriptedCaller().fromDoor.clear();
  }
  bool Mirroring() { return m.GetVector(0x10) == comm::consoleHooks.videoHookAt; }
};

TEST_F(ScreenUpdateTest, SendsOnlyTheChangedCellsToAnAnsiCaller) {
  console::GotoXY(10, 5);
  console::Write("Hexxo");
  MirrorToCaller();

  door::BeginScreenUpdate();
  EXPECT_FALSE(Mirroring());
  console::GotoXY(10, 5);
  console::Write("Hello");
  door::EndScreenUpdate();

  EXPECT_TRUE(Mirroring());
  // The two changed cells, then the cursor where the drawing left it.
  EXPECT_EQ(testsupport::Visible(scriptedCaller().fromDoor),
            testsupport::Visible("\x1b[5;12H\x1b[0mll\x1b[C"));
}

TEST_F(ScreenUpdateTest, DoesNothingLocallyOrInRipMode) {
  MirrorToCaller();
  for (bool rip : {false, true}) {
    door::doorParams.remote = rip;
    door::doorParams.ripMode = rip;
    scriptedCaller().fromDoor.clear();
    door::BeginScreenUpdate();
    EXPECT_TRUE(Mirroring()) << "rip=" << rip;
    console::GotoXY(1, 1);
    console::Write("ab");
    door::EndScreenUpdate();
    EXPECT_TRUE(Mirroring()) << "rip=" << rip;
    // Drawn straight through the mirror.
    EXPECT_NE(scriptedCaller().fromDoor.find("ab"), std::string::npos) << "rip=" << rip;
  }
}

}  // namespace
