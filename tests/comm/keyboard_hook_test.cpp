// The caller's characters as keys: escape sequences, the 00h lead-in, the KeyQueue and
// the waits, on the machine's virtual clock.
#include "comm/keyboard_hook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "comm/console_fixture.h"
#include "platform/bios/keyboard_bios.h"

namespace {

using platform::Regs;
namespace keyboard = platform::keyboard;

// Starts each test with the keyboard hooks installed on a fresh console. The order in SetUp
// matters: the hooks go onto the machine that ConsoleTest::SetUp prepares. Tests feed the caller's
// side with caller.Arrive and the local side with keyboard::PushText, then look at both through
// interrupt 16h, as a program would.
class KeyboardHookTest : public testsupport::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    comm::InstallConsoleHooks();
  }
  // Function 0: "AL/AH" of the key read, as "1B/01".
  std::string ReadKey(uint16_t ah = 0x0000) {
    // The argument fills the whole of AX, so the function number is its high byte: 0x1000 asks for
    // function 10h.
    Regs r = IntWith(0x16, ah);
    return Hex(r.al()) + "/" + Hex(r.ah());
  }
  static std::string Hex(uint8_t v) {
    // Two hex digits and the closing NUL.
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02X", v);
    return buf;
  }
};

// Makes as many reads as a case lists, then checks that neither the line nor the queue holds
// anything more, so a surplus key fails as surely as a wrong one. For ESC [ Z the first read takes
// all three bytes and answers 1B/01; the two reads after it get 5B/1A and 5A/2C from keyQueue.
TEST_F(KeyboardHookTest, CallerBytesDecodeToKeys) {
  struct Case {
    const char* name;
    std::string bytes;                // arriving together
    std::vector<std::string> keys;    // the reads that follow, AL/AH
  };
  // Cases with a 00h byte give std::string a length, because a plain literal would end at the 00h.
  // In the last case 82h is 130, and 130 mod 127 is 3, so the key gets the scan code of character
  // 3, which is 2Eh.
  const Case cases[] = {
      {"a letter with its scan code", "a", {"61/1E"}},
      {"Enter", "\r", {"0D/1C"}},
      {"ESC [A is Up", "\x1b[A", {"00/48"}},
      {"ESC OB is Down", "\x1bOB", {"00/50"}},
      {"the first character after ESC is not looked at", "\x1b?D", {"00/4B"}},
      {"ESC [C is Right, ESC [H Home, ESC [K End", "\x1b[C\x1b[H\x1b[K", {"00/4D", "00/47", "00/4F"}},
      {"ESC [p is F10, never F9", "\x1b[p", {"00/44"}},
      {"ESC [M is Shift-F10", "\x1b[M", {"00/5D"}},
      {"ESC [Z is ESC, then [ and Z", "\x1b[Z", {"1B/01", "5B/1A", "5A/2C"}},
      {"00h 49h is PgUp", std::string("\x00\x49", 2), {"00/49"}},
      {"00h 44h loses the 44h", std::string("\x00\x44" "q", 3), {"00/00", "71/10"}},
      {"DEL is Del", "\x7f", {"00/53"}},
      {"DEL takes what follows as its partner", "\x7f\x47", {"00/47"}},
      {"Ctrl-C comes as Ctrl-K", "\x03", {"0B/25"}},
      {"Ctrl-P comes as a space", "\x10", {"20/39"}},
      {"a character above 127 takes the scan code of its value mod 127", "\x82", {"82/2E"}},
  };
  for (const Case& c : cases) {
    caller.incoming.clear();
    caller.Arrive(c.bytes);
    for (size_t i = 0; i < c.keys.size(); ++i)
      EXPECT_EQ(ReadKey(), c.keys[i]) << "case=" << c.name << " read " << i;
    EXPECT_TRUE(caller.incoming.empty()) << "case=" << c.name;
    EXPECT_TRUE(comm::remoteKeyboard.keyQueue.Empty()) << "case=" << c.name;
  }
}

TEST_F(KeyboardHookTest, ALoneEscIsEscAfterItsWaitAndQueuesNothing) {
  caller.Arrive("\x1b");
  // The second argument delays the arrival by that many ticks, here one more than the ESC waits.
  caller.Arrive("x", 5);  // after the four ticks an ESC waits for its sequence
  uint32_t start = m.Ticks();
  EXPECT_EQ(ReadKey(), "1B/01");
  uint32_t waited = m.Ticks() - start;
  // Ticks are whole numbers, so the two bounds together demand a wait of exactly kLeadInTicks.
  EXPECT_GE(waited, comm::kLeadInTicks);
  EXPECT_LT(waited, comm::kLeadInTicks + 1);
  EXPECT_TRUE(comm::remoteKeyboard.keyQueue.Empty());
  EXPECT_EQ(ReadKey(), "78/2D") << "the next key is a key of its own";
}

TEST_F(KeyboardHookTest, EscFollowedByAnotherKeyWithinItsWaitQueuesThatKey) {
  caller.Arrive("\x1b");
  caller.Arrive("y", 2);  // in time to be taken as part of a sequence, alone
  EXPECT_EQ(ReadKey(), "1B/01");
  EXPECT_FALSE(comm::remoteKeyboard.keyQueue.Empty());
  EXPECT_EQ(ReadKey(), "79/15");
}

// 00h and DEL both look for a partner byte. When none comes, 00h reads as 00/00 and DEL as 00/53,
// and the first lead-in leaves nothing behind that would change the second.
TEST_F(KeyboardHookTest, ALeadInWithNothingBehindItKeepsTheScanOfItsOwnCharacter) {
  caller.Arrive(std::string(1, '\0'));
  EXPECT_EQ(ReadKey(), "00/00");
  caller.Arrive("\x7f");
  EXPECT_EQ(ReadKey(), "00/53");
}

// Both keys are waiting before the first read, so the order of the answers shows the preference
// and not the time of arrival.
TEST_F(KeyboardHookTest, LocalKeysComeFirstAndLastKeyLocalSaysWhose) {
  keyboard::PushText("L");
  caller.Arrive("r");
  EXPECT_EQ(ReadKey(), "4C/26");
  EXPECT_EQ(comm::BlockByte(comm::kBlockLastKeyLocal), 1);
  EXPECT_EQ(ReadKey(), "72/13");
  EXPECT_EQ(comm::BlockByte(comm::kBlockLastKeyLocal), 0);
}

TEST_F(KeyboardHookTest, AReadWaitsForTheCallerReleasingTimeSlices) {
  caller.Arrive("k", 40);
  uint32_t start = m.Ticks();
  EXPECT_EQ(ReadKey(0x1000), "6B/25") << "function 10h reads as 00h";
  EXPECT_GE(m.Ticks() - start, 40u);
}

TEST_F(KeyboardHookTest, StatusShowsTheCallersNextCharacterElseTheLocalKeyboard) {
  Regs r = IntWith(0x16, 0x0100);
  EXPECT_TRUE(r.zero);
  keyboard::PushText("z");
  r = IntWith(0x16, 0x0100);
  EXPECT_FALSE(r.zero);
  // Scan code 2Ch in the high byte, 'z' (7Ah) in the low one.
  EXPECT_EQ(r.ax, 0x2C7A);

  caller.Arrive("\x82");
  // The local z is still unread, yet status now shows the caller's character: status prefers the
  // caller, while a read takes the local key first. 130 mod 128 is 2, which gives scan code 30h,
  // where a read of the same character gives 2Eh.
  r = IntWith(0x16, 0x1100);
  EXPECT_FALSE(r.zero);
  EXPECT_EQ(r.ax, 0x3082) << "status takes the scan of the value mod 128";
  EXPECT_EQ(caller.incoming.size(), 1u) << "status does not take the character";
  caller.incoming.clear();
  caller.Arrive("\x7f");
  EXPECT_EQ(IntWith(0x16, 0x0100).ax, 0x5300);
}

TEST_F(KeyboardHookTest, StatusReportsTheKeysQueuedAfterAnUnknownSequenceFirst) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string queued;  // AX of the status, then of the read, for each queued key
  };
  const Case cases[] = {
      {"Shift-Tab", "\x1b[Z", "[Z"},
      {"xterm's End", "\x1b[F", "[F"},
      {"the keypad's middle key", "\x1b[E", "[E"},
  };
  for (const Case& c : cases) {
    caller.Arrive(c.bytes);
    EXPECT_EQ(ReadKey(), "1B/01") << "case=" << c.name;
    caller.Arrive("n");  // the caller's next key waits behind the queued ones
    for (char q : c.queued) {
      Regs status = IntWith(0x16, 0x0100);
      EXPECT_FALSE(status.zero) << "case=" << c.name << " key " << q;
      uint8_t ch = uint8_t(q);
      // The shift binds tighter than the OR, so '[' (5Bh, scan code 1Ah) makes 1A5Bh.
      EXPECT_EQ(status.ax, comm::ScanCodeTable[ch] << 8 | ch) << "case=" << c.name;
      EXPECT_EQ(IntWith(0x16, 0x0100).ax, status.ax) << "status does not take it";
      EXPECT_EQ(IntWith(0x16, 0x0000).ax, status.ax) << "case=" << c.name;
    }
    EXPECT_TRUE(comm::remoteKeyboard.keyQueue.Empty()) << "case=" << c.name;
    EXPECT_EQ(ReadKey(), "6E/31") << "case=" << c.name;
  }
}

TEST_F(KeyboardHookTest, ShiftStatusIsTheLocalKeyboardsAndOtherFunctionsDoNothing) {
  keyboard::SetShiftFlags(0x04);
  EXPECT_EQ(IntWith(0x16, 0x0200).al(), 0x04);
  // Function 05h with distinct values in the registers, so that a change to one of them shows.
  Regs r = IntWith(0x16, 0x0512, 0x3456, 0x789A, 0xBCDE);
  EXPECT_EQ(r.ax, 0x0512);
  EXPECT_EQ(r.bx, 0x3456);
  EXPECT_EQ(r.cx, 0x789A);
  EXPECT_EQ(r.dx, 0xBCDE);
}

TEST_F(KeyboardHookTest, TheInactivityLimitRunsTheCarrierAction) {
  comm::SetBlockWord(comm::kBlockInactivityTicks, 30);
  comm::SetBlockByte(comm::kBlockCarrierAction, comm::kSetCarrierLost);
  uint32_t start = m.Ticks();
  EXPECT_EQ(ReadKey(), "1B/01") << "no key came: Esc";
  EXPECT_GE(m.Ticks() - start, 30u);
  EXPECT_EQ(comm::consoleHooks.carrierLost, 1);
  caller.Arrive("a");
  EXPECT_TRUE(IntWith(0x16, 0x0100).zero) << "a lost carrier hides the caller's keys";
}

TEST_F(KeyboardHookTest, WaitsEndAcrossMidnight) {
  // A tenth of a second before midnight: the ESC's own wait runs into the new day.
  m.clock.SetVirtual(testsupport::At(1995, 2, 28, 23, 59, 59) + 900000);
  // The ESC's four ticks last about 0.22 seconds, so they end after midnight, when the tick count
  // has started again from zero. A wait that just compared the count with start plus four would
  // not end there.
  m.UpdateClock();
  caller.Arrive("\x1b");
  EXPECT_EQ(ReadKey(), "1B/01");
  comm::SetBlockWord(comm::kBlockInactivityTicks, 60);
  EXPECT_EQ(ReadKey(), "1B/01");
  // Two waits of 4 and 60 ticks stay well under 200, while a count still running from the old day
  // would be above a million.
  EXPECT_LT(m.Ticks(), 200u) << "the new day began";
}

// Upper and lower case are different letters here, and 0 means that the letter stands for no key.
// The p answers F10's 44h, not F9's 43h.
TEST(EscapeToScan, LettersAreExactAndTheLaterPositionWins) {
  EXPECT_EQ(comm::EscapeToScan('A'), 0x48);
  EXPECT_EQ(comm::EscapeToScan('a'), 0);
  EXPECT_EQ(comm::EscapeToScan('p'), 0x44);
  EXPECT_EQ(comm::EscapeToScan('M'), 0x5D);
  EXPECT_EQ(comm::EscapeToScan('L'), 0x77);
  EXPECT_EQ(comm::EscapeToScan('~'), 0);
}

}  // namespace
