// The sysop's keys at the console while a caller is on: acted on inside GetKey and
// never returned; the same key codes from a caller are plain keys; the status row.
#include "door/sysop_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "comm/console_hooks.h"
#include "door/door.h"
#include "door/key_input.h"
#include "door/terminal_detection.h"
#include "door/timers.h"
#include "platform/bios/keyboard_bios.h"
#include "support/door_fixture.h"
#include "support/screen.h"

namespace {

namespace keyboard = platform::keyboard;
using door::GetKey;

keyboard::KeyStroke Alt(char letter) {
  return keyboard::ExtendedKey(keyboard::KeyForChar(uint8_t(letter)).scan);
}
const keyboard::KeyStroke kF1 = keyboard::ExtendedKey(keyboard::kScanF1);

class SysopConsoleTest : public testsupport::DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    door::doorParams.userName = "Ada Byron";
    door::timeLimit.Init(30 * 60);
  }
  // The keys typed at the console, then an 'x' that GetKey must return.
  door::KeyCode Sysop(std::vector<keyboard::KeyStroke> keys) {
    for (auto k : keys) keyboard::PushKey(k);
    keyboard::PushText("x");
    return GetKey();
  }
  // Runs fn at each turn of GetKey's wait for a key, with the ticks since the hook.
  void AtEachWait(std::function<void(uint32_t)> fn) {
    uint32_t start = m.Ticks();
    platform::FarPtr bios = m.GetVector(0x16);
    watch_ = m.HookVector(0x16, [this, bios, start, fn](platform::Regs& r) {
      uint8_t function = r.ah();
      m.Call(bios, r);
      if (function == 0x01 && r.zero) fn(m.Ticks() - start);
    });
  }
  platform::Registration watch_;
};

TEST_F(SysopConsoleTest, TheKeysActAtOnceAndNeverReachTheGame) {
  ConnectCaller();
  struct Case {
    const char* name;
    std::vector<keyboard::KeyStroke> keys;
    int32_t limit;  // the limit afterwards, in seconds
    bool keysOff, listShown;
  } cases[] = {
      {"Alt-U gives 5 minutes", {Alt('u')}, 35 * 60, false, false},
      {"Alt-D takes 5 minutes", {Alt('d')}, 25 * 60, false, false},
      {"Alt-U twice", {Alt('u'), Alt('u')}, 40 * 60, false, false},
      {"Alt-K turns the caller's keyboard off", {Alt('k')}, 30 * 60, true, false},
      {"Alt-K twice turns it on again", {Alt('k'), Alt('k')}, 30 * 60, false, false},
      {"F1 lists the keys", {kF1}, 30 * 60, false, true},
  };
  for (const Case& c : cases) {
    door::timeLimit.Init(30 * 60);
    door::StartSysopConsole();
    EXPECT_EQ(Sysop(c.keys), 'x') << "case=" << c.name;
    EXPECT_EQ(door::timeLimit.limitSeconds, c.limit) << "case=" << c.name;
    EXPECT_EQ(door::sysopConsole.callerKeysOff, c.keysOff) << "case=" << c.name;
    EXPECT_EQ(door::sysopConsole.keyListShown, c.listShown) << "case=" << c.name;
  }
}

TEST_F(SysopConsoleTest, TakingTimeLeavesAtLeastAMinuteAndNeverGivesAny) {
  ConnectCaller();
  struct Case {
    const char* name;
    int32_t limit, elapsed;
    bool unlimited;
    int32_t limitAfter;
  } cases[] = {
      {"ten minutes left", 600, 0, false, 300},
      {"three minutes left: one is left", 600, 420, false, 480},
      {"thirty seconds left: nothing is taken", 600, 570, false, 600},
      {"none left: nothing is given", 600, 700, false, 600},
      {"unlimited stays unlimited", 600, 0, true, 600},
  };
  for (const Case& c : cases) {
    door::doorParams.unlimitedTime = c.unlimited;
    door::timeLimit.Init(c.limit);
    m.clock.Advance(int64_t(c.elapsed) * platform::kUsPerSecond);
    door::timeLimit.Take(door::kSysopTimeStep, door::kLeastTimeLeft);
    EXPECT_EQ(door::timeLimit.limitSeconds, c.limitAfter) << "case=" << c.name;
    door::timeLimit.Give(door::kSysopTimeStep);
    EXPECT_EQ(door::timeLimit.limitSeconds, c.limitAfter + (c.unlimited ? 0 : 300))
        << "case=" << c.name;
  }
}

TEST_F(SysopConsoleTest, TheSameKeyCodesFromTheCallerAreKeysOfTheGame) {
  ConnectCaller();
  door::doorParams.ripMode = true;
  // A RIPscrip caller's 0 lead-in and the scan code of Alt-H.
  testsupport::scriptedCaller().Send(std::string("\0\x23", 2));
  EXPECT_EQ(GetKey(), door::kKeyAltH);
  testsupport::scriptedCaller().Send(std::string("\0\x16", 2));
  EXPECT_EQ(GetKey(), door::kKeyAltU);
  EXPECT_EQ(door::timeLimit.limitSeconds, 30 * 60);

  // A caller without RIPscrip: "Esc O P" is F1 to the keyboard hook.
  door::doorParams.ripMode = false;
  comm::InstallConsoleHooks();
  testsupport::scriptedCaller().Send("\x1bOP");
  EXPECT_EQ(GetKey(), door::kKeyF1);
  EXPECT_FALSE(door::sysopConsole.keyListShown);
  // While the caller types, the sysop's F1 still comes through the hook as the sysop's.
  testsupport::scriptedCaller().Send("q");
  keyboard::PushKey(kF1);
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_TRUE(door::sysopConsole.keyListShown);
}

TEST_F(SysopConsoleTest, WithTheCallersKeyboardOffOnlyTheSysopPlays) {
  ConnectCaller();
  door::doorParams.ripMode = true;
  EXPECT_EQ(Sysop({Alt('k')}), 'x');
  EXPECT_NE(testsupport::ScreenRow(25).find("CALLER'S KEYBOARD OFF"), std::string::npos);
  // The caller types; once the door has read all of it, the sysop types.
  bool typed = false;
  AtEachWait([&](uint32_t) {
    if (typed || !testsupport::scriptedCaller().toDoor.empty()) return;
    keyboard::PushText("q");
    typed = true;
  });
  testsupport::scriptedCaller().Send("ab");
  EXPECT_EQ(GetKey(), 'q');
  EXPECT_TRUE(testsupport::scriptedCaller().toDoor.empty()) << "the caller's keys were read";

  // The caller's inactivity counts for nothing; the time limit still ends the wait.
  door::doorParams.inactivityMinutes = 1;
  door::timeLimit.Init(3 * 60);
  EXPECT_EQ(GetKey(), door::kKeyEsc);
  EXPECT_TRUE(door::timeLimit.Expired());

  door::timeLimit.Init(30 * 60);
  EXPECT_EQ(Sysop({Alt('k')}), 'x');
  testsupport::scriptedCaller().Send("c");
  EXPECT_EQ(GetKey(), 'c');
  EXPECT_EQ(testsupport::ScreenRow(25, 41, 68), door::kMakerNotice);
}

TEST_F(SysopConsoleTest, StatusRowShowsTheRemainingTimeAndTheKeyListForAFewSeconds) {
  ConnectCaller();
  door::doorParams.ripMode = true;  // the row is the sysop's alone
  door::doorParams.inactivityMinutes = 1;
  std::vector<std::pair<uint32_t, std::string>> rows;
  AtEachWait([&](uint32_t ticks) {
    std::string row = testsupport::ScreenRow(25);
    if (rows.empty() || rows.back().second != row) rows.emplace_back(ticks, row);
  });
  keyboard::PushKey(kF1);
  EXPECT_EQ(GetKey(), door::kKeyEsc);  // a minute without a key
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].second.substr(0, 14), " Alt-H hang up");
  std::string normal = " User: Ada Byron";
  normal.resize(40, ' ');
  normal += std::string(door::kMakerNotice) + std::string(73 - 68, ' ') + "30 min ";
  EXPECT_EQ(rows[1].second, normal);
  EXPECT_GE(rows[1].first, door::kKeyListTicks);
  EXPECT_LE(rows[1].first, door::kKeyListTicks + 2u);
}

TEST_F(SysopConsoleTest, WithoutACallerTheKeysDoNothing) {
  std::string row = testsupport::ScreenRow(25);
  EXPECT_EQ(Sysop({Alt('u'), Alt('k'), kF1, Alt('h')}), 'x');
  EXPECT_EQ(door::timeLimit.limitSeconds, 30 * 60);
  EXPECT_FALSE(door::sysopConsole.callerKeysOff);
  EXPECT_EQ(testsupport::ScreenRow(25), row);
}

}  // namespace
