/*
 * Drives GetKey with scripted local keys, bytes from a scripted caller, mouse clicks, time limits
 * and a dropped carrier, and checks the key code or the program exit that results. The tests steer
 * it through shared globals such as doorParams, timeLimit and the mouse flags, and set them before
 * the call that reads them. Waits are measured in ticks of the machine m. ConnectCaller turns the
 * local door into one with a caller, and the derived fixtures then route that caller's keys
 * through the console hooks or through a handler on interrupt 7Eh.
 */
#include "door/key_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/console_hooks.h"
#include "door/call_log.h"
#include "door/door.h"
#include "door/prompt.h"
#include "door/timers.h"
#include "host/host_interface.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/bios/video_bios.h"
#include "platform/devices/mouse_driver.h"
#include "support/door_fixture.h"
#include "ui/local_mouse.h"

namespace {

namespace keyboard = platform::keyboard;
namespace mouse = platform::mouse;
using door::GetKey;

class GetKeyTest : public testsupport::DoorTest {
 protected:
  // A local mouse with a board-style button "Redraw" at (60, 14) standing for ^W.
  void BoardButtonWithMouse() {
    // The driver has to be present before MouseInit, and both must come before EnableLocalMouse:
    // enabling without a driver leaves the mouse inactive and clicks would go unseen.
    mouse::SetPresent(true);
    ui::MouseInit();
    door::EnableLocalMouse(true);
    door::buttonColors = {1, 14, 15, 0};
    // The hotkey 'R' and the key it stands for differ: a press yields 23, which is ^W because W is
    // the 23rd letter. The column comes first here, while ClickCell takes the row first.
    door::DrawTextButton(60, 14, 13, 'R', 23, "Redraw");
  }
  // Leaves the button held down, so a test that clicks again releases it first.
  void ClickCell(int row, int col) {
    mouse::MoveToCell(row, col);
    mouse::Press(mouse::kLeftButton);
  }
};

TEST_F(GetKeyTest, InactivityEndsTheWaitWithEscAfter5400Ticks) {
  // With 18 ticks to a second, 5 minutes are 5 * 60 * 18 = 5400 ticks.
  door::doorParams.inactivityMinutes = 5;
  uint32_t start = m.Ticks();
  EXPECT_EQ(GetKey(), door::kKeyEsc);
  uint32_t waited = m.Ticks() - start;
  EXPECT_GE(waited, 5400u);
  // Two ticks of slack allow for a start and an end that fall between tick boundaries.
  EXPECT_LE(waited, 5402u);
}

TEST_F(GetKeyTest, WithoutInactivityLimitOnlyTheTimeLimitEndsTheWait) {
  door::doorParams.inactivityMinutes = 0;
  // The limit is given in seconds, so the wait must last at least 600 * 18 = 10800 ticks.
  door::timeLimit.Init(600);  // ten minutes: twice the usual inactivity time
  uint32_t start = m.Ticks();
  EXPECT_EQ(GetKey(), door::kKeyEsc);
  // Inactivity and the time limit both give Esc; only Expired tells that the limit ended this
  // wait.
  EXPECT_TRUE(door::timeLimit.Expired());
  EXPECT_GE(m.Ticks() - start, 600u * 18);
}

TEST_F(GetKeyTest, AnExpiredLimitGivesEscAtOnceUnlessAKeyWaits) {
  door::timeLimit.Init(0);
  uint32_t start = m.Ticks();
  EXPECT_EQ(GetKey(), door::kKeyEsc);
  EXPECT_LE(m.Ticks() - start, 1u);
  // The limit is still expired here, so getting 'q' shows that a waiting key wins over the Esc.
  keyboard::PushText("q");
  EXPECT_EQ(GetKey(), 'q');
}

TEST_F(GetKeyTest, KeysFromBothSourcesAsKeyCodes) {
  ConnectCaller();
  struct Case {
    const char* name;
    std::vector<keyboard::KeyStroke> local;
    // The rows give explicit lengths for strings with a zero byte, because building from a plain
    // literal would stop at that byte and send nothing.
    std::string remote;
    door::KeyCode expected;
  };
  // A caller's 0 announces a scan code, so 0 and 48h (72) become Up just as the local key does. A
  // 0 with nothing after it gives 155 instead of waiting for the second byte without end.
  const Case cases[] = {
      {"local Up", {keyboard::ExtendedKey(keyboard::kScanUp)}, "", door::kKeyUp},
      {"local PgDn", {keyboard::ExtendedKey(keyboard::kScanPgDn)}, "", door::kKeyPgDn},
      {"local y stays lower case", {keyboard::KeyForChar('y')}, "", 'y'},
      {"local Enter", {keyboard::KeyForChar(13)}, "", door::kKeyEnter},
      {"caller 0 72 is Up", {}, std::string("\0\x48", 2), door::kKeyUp},
      {"caller lone 0", {}, std::string("\0", 1), 155},
      {"caller byte", {}, "\x0B", 11},
      {"local before caller", {keyboard::KeyForChar('a')}, "b", 'a'},
  };
  for (const Case& c : cases) {
    // Both sources are emptied first, so a key left unread by one row cannot answer for the next.
    // The last row does leave its 'b' behind, since the local 'a' is taken first.
    keyboard::ClearBuffer();
    testsupport::scriptedCaller().toDoor.clear();
    for (auto k : c.local) keyboard::PushKey(k);
    testsupport::scriptedCaller().Send(c.remote);
    EXPECT_EQ(GetKey(), c.expected) << "case=" << c.name;
    EXPECT_FALSE(door::keyFromMouse) << "case=" << c.name;
  }
}

TEST_F(GetKeyTest, ATypedHotkeyAndAClickOnItsButtonGiveTheSameKey) {
  BoardButtonWithMouse();
  // The lower case letter matches the hotkey 'R', and the result is the button's 23 rather than
  // 'r'.
  keyboard::PushText("r");
  EXPECT_EQ(GetKey(), 23);
  EXPECT_FALSE(door::keyFromMouse);

  ClickCell(14, 65);
  EXPECT_EQ(GetKey(), 23);
  // A click on a button counts as a key press; the flag is kept for clicks that hit no region.
  EXPECT_FALSE(door::keyFromMouse);
  mouse::Release(mouse::kLeftButton);

  ClickCell(14, 73);  // the shadow cell right of the button
  m.clock.Advance(platform::kUsPerSecond);
  EXPECT_EQ(GetKey(), 23);
  mouse::Release(mouse::kLeftButton);
}

TEST_F(GetKeyTest, AClickOutsideEveryRegionIsReportedAsTheClick) {
  BoardButtonWithMouse();
  mouse::MoveToCell(7, 20);
  mouse::Press(mouse::kRightButton);
  // A click on no region returns 0, so the caller of GetKey must look at keyFromMouse and then at
  // lastClick for the position.
  EXPECT_EQ(GetKey(), 0);
  EXPECT_TRUE(door::keyFromMouse);
  EXPECT_EQ(door::lastClick.row, 7);
  EXPECT_EQ(door::lastClick.column, 20);
  EXPECT_EQ(door::lastClick.button, 2);
  mouse::Release(mouse::kRightButton);

  keyboard::PushText("x");  // a key after the click clears the flag
  EXPECT_EQ(GetKey(), 'x');
  EXPECT_FALSE(door::keyFromMouse);
}

TEST_F(GetKeyTest, LocalMouseIsActiveOnlyWithADriverAndNoCaller) {
  door::EnableLocalMouse(true);
  EXPECT_FALSE(door::localMouseActive);  // no driver
  // The region list exists even though the mouse stays inactive, so typed hotkeys can work without
  // a driver.
  ASSERT_NE(door::activeHotRegions, nullptr);
  mouse::SetPresent(true);
  ui::MouseInit();
  door::EnableLocalMouse(true);
  EXPECT_TRUE(door::localMouseActive);
  door::EnableLocalMouse(false);
  EXPECT_FALSE(door::localMouseActive);
  ConnectCaller();
  // The driver is still present here; the connected caller alone keeps the mouse inactive.
  door::EnableLocalMouse(true);
  EXPECT_FALSE(door::localMouseActive);
}

TEST_F(GetKeyTest, CarrierLossEndsTheProgramWithCodeOneOnlyWhenWatched) {
  ConnectCaller();
  // Keeps the unwatched case below short: with the carrier ignored, GetKey waits out this one
  // minute and returns Esc.
  door::doorParams.inactivityMinutes = 1;
  testsupport::scriptedCaller().carrier = false;
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 1);

  door::doorParams.noCarrierCheck = true;
  // ExitCodeOf gives -1 when the function returns without ending the program.
  EXPECT_EQ(ExitCodeOf([] { EXPECT_EQ(GetKey(), door::kKeyEsc); }), -1);

  door::doorParams.noCarrierCheck = false;
  // The carrier is still down, but without a remote caller CarrierWatch has nothing to watch and
  // returns.
  door::doorParams.remote = false;
  EXPECT_EQ(ExitCodeOf([] { door::CarrierWatch(); }), -1);
}

TEST_F(GetKeyTest, CarrierLossAfterTheKeyArrivedStillEndsTheProgram) {
  ConnectCaller();
  // The key is already waiting when the carrier drops, yet the program ends instead of returning
  // 'a'.
  keyboard::PushText("a");
  testsupport::scriptedCaller().carrier = false;
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 1);
}

TEST_F(GetKeyTest, ALineThatTakesNoOutputEndsTheCallAsALostCarrier) {
  // The port driver calls OutputStalled: code 1, or 0 once the caller chose to leave.
  struct Case {
    bool leaving;
    uint8_t minutes;
    int code;
    const char* cause;
  } cases[] = {
      {false, 5, 1, "the caller took no output for 5 minutes"},
      {true, 5, 0, "the caller left and took no output for 5 minutes"},
      {false, 1, 1, "the caller took no output for 1 minute"},
  };
  for (const Case& c : cases) {
    // Starting both afresh clears what the previous row left; otherwise the caller who left in the
    // second row would turn the third row's code 1 into 0.
    door::StartKeyInput();
    door::StartCallLog();
    door::doorParams.inactivityMinutes = c.minutes;
    if (c.leaving) door::CallerLeaves();
    EXPECT_EQ(ExitCodeOf(door::OutputStalled), c.code) << "case=" << c.cause;
    EXPECT_EQ(door::NotedCallEnd(), c.cause);
  }
}

// A caller whose line goes dead once the door has read everything it sent.
class HangsUpOnceRead : public testsupport::ScriptedBackEnd {
 public:
  // The carrier holds while bytes are unread, so "ESC [" arrives whole and the line drops just
  // when the third byte is awaited.
  uint8_t CarrierDetect() override { return testsupport::scriptedCaller().toDoor.empty() ? 0 : 1; }
};
HangsUpOnceRead hangsUpOnceRead;

// A terminal without RIPscrip: its keys come through the door's keyboard hook.
class AnsiKeysTest : public GetKeyTest {
 protected:
  void SetUp() override {
    GetKeyTest::SetUp();
    ConnectCaller();
    comm::InstallConsoleHooks();
  }
};

TEST_F(AnsiKeysTest, CursorSequencesAndPlainKeysAsKeyCodes) {
  struct Case {
    const char* name;
    std::string remote;
    door::KeyCode expected;
  } cases[] = {
      {"ESC [A", "\x1b[A", door::kKeyUp},      {"ESC [B", "\x1b[B", door::kKeyDown},
      {"ESC [D", "\x1b[D", door::kKeyLeft},    {"ESC [C", "\x1b[C", door::kKeyRight},
      {"ESC OH", "\x1bOH", door::kKeyHome},    {"ESC [K", "\x1b[K", door::kKeyEnd},
      {"0 and PgUp", std::string("\0\x49", 2), door::kKeyPgUp},
      {"a letter", "q", 'q'},                  {"Enter", "\r", door::kKeyEnter},
      {"a lone ESC", "\x1b", door::kKeyEsc},
      {"a character E0h is that character", "\xe0", 0xE0},
  };
  for (const Case& c : cases) {
    testsupport::scriptedCaller().Send(c.remote);
    EXPECT_EQ(GetKey(), c.expected) << "case=" << c.name;
    // The whole sequence must be consumed, or its tail would come back as the next key.
    EXPECT_TRUE(testsupport::scriptedCaller().toDoor.empty()) << "case=" << c.name;
  }
}

TEST_F(AnsiKeysTest, ASequenceCutOffByACarrierDropEndsTheProgramWithCodeOne) {
  comm::SetBackEnd(comm::InternalUart, &hangsUpOnceRead);
  testsupport::scriptedCaller().Send("\x1b[");
  EXPECT_EQ(ExitCodeOf([] { GetKey(); }), 1);
}

TEST_F(GetKeyTest, BeepSignalsTheWayTheCallerCanHearIt) {
  // The bell count is compared with its value before the test, not with zero.
  uint32_t bells = platform::video::BellCount();
  door::Beep();  // local
  EXPECT_EQ(platform::video::BellCount(), bells + 1);

  ConnectCaller();
  door::Beep();
  EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "\x07");

  door::doorParams.ripMode = true;
  door::Beep();
  // The literal is split after \x1b because a hex escape would otherwise swallow the digits 0000.
  EXPECT_EQ(ripOut, "\x01|1\x1b" "0000$BLIP$\r\n");
  // Still the one bell from before: in RIP mode the raw 07h is not sent as well.
  EXPECT_EQ(testsupport::scriptedCaller().fromDoor, "\x07");
}

// The host BBS's resident service on interrupt 7Eh, as the door sees it.
class HostServiceTest : public GetKeyTest {
 protected:
  void SetUp() override {
    GetKeyTest::SetUp();
    // AL selects the function and BX carries the answer. Function 5 takes the first pending byte
    // without a check, so it relies on function 4 having reported one.
    hook = m.HookVector(0x7E, [this](platform::Regs& r) {
      calls.push_back(r.al());
      switch (r.al()) {
        case 2: r.bx = carrier; break;
        case 4: r.bx = pending.empty() ? 0 : 1; break;
        case 5:
          r.bx = uint8_t(pending.front());
          pending.erase(0, 1);
          break;
        case 6: sent.push_back(char(r.bl())); break;
      }
    });
    // These three flags together make the door treat the caller as one reached through the host's
    // service.
    door::doorParams.hostResident = true;
    door::doorParams.remote = true;
    host::hostPortActive = true;
  }
  platform::Registration hook;
  std::vector<uint8_t> calls;
  std::string pending;
  std::string sent;
  uint16_t carrier = 1;
};

TEST_F(HostServiceTest, CallerIoGoesThroughTheHostsService) {
  pending = "k";
  EXPECT_EQ(GetKey(), 'k');
  door::RemoteSendChar('Z');
  door::RemoteDrainOutput();
  EXPECT_EQ(sent, "Z");
  // The last function called tells which service was used: 12 for draining output, and 2 for the
  // carrier check below.
  EXPECT_EQ(calls.back(), 12);
  carrier = 0;
  EXPECT_EQ(ExitCodeOf([] { door::CarrierWatch(); }), 1);
  EXPECT_EQ(calls.back(), 2);
}

TEST_F(HostServiceTest, ConsoleHooksToggleOnlyUnderTheHostInRipModeWithACaller) {
  platform::FarPtr block = m.AllocData(host::kBlockSize);
  m.mem.Write8(block.Linear() + host::kBlockHooksActive, 1);
  // A made-up address that is only compared and never called.
  const platform::FarPtr savedVideo{0x1234, 0x0010};
  // A vector takes four bytes, offset word first and segment word second, so the entry for
  // interrupt 10h lies 10h * 4 = 40h bytes into the table.
  uint32_t slot10 = block.Linear() + host::kBlockSavedVectors + 0x10 * 4;
  m.mem.Write16(slot10, savedVideo.off);
  m.mem.Write16(slot10 + 2, savedVideo.seg);
  host::hostBlock = block;
  platform::FarPtr live = m.GetVector(0x10);

  struct Case {
    const char* name;
    bool ripMode, hostResident, remote, swaps;
  };
  const Case cases[] = {
      {"host, RIP, caller", true, true, true, true},
      {"text caller", false, true, true, false},
      {"own port", true, false, true, false},
      {"no caller", true, true, false, false},
  };
  for (const Case& c : cases) {
    door::doorParams.ripMode = c.ripMode;
    door::doorParams.hostResident = c.hostResident;
    door::doorParams.remote = c.remote;
    door::ToggleHostConsoleHooks();
    // The vector must equal the saved one exactly in the row that swaps, and must differ from it
    // in the others.
    EXPECT_EQ(m.GetVector(0x10) == savedVideo, c.swaps) << "case=" << c.name;
    // The second call undoes the first, so the next row starts from the live vector again.
    door::ToggleHostConsoleHooks();
    EXPECT_EQ(m.GetVector(0x10), live) << "case=" << c.name;
  }
}

}  // namespace
