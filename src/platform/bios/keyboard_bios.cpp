// Interrupt 16h: the keyboard BIOS. Keystrokes wait in the BIOS data area's ring
// (0040:001E to 0040:003D, head at 001A, tail at 001C) as on a PC, so that a program
// peeking there sees them; devices and tests put keys in through platform::keyboard.
#include <cctype>

#include "platform/bios/console.h"
#include "platform/bios/keyboard_bios.h"
#include "platform/core/host_io.h"
#include "platform/core/machine.h"

namespace platform {

namespace {

constexpr uint32_t kBdaShiftFlags = 0x417;
constexpr uint32_t kBdaShiftFlags2 = 0x418;
constexpr uint32_t kBdaHead = 0x41A;
constexpr uint32_t kBdaTail = 0x41C;
constexpr uint32_t kBdaBreakFlag = 0x471;  // bit 7: Ctrl-Break was pressed
constexpr uint32_t kBdaBufferStart = 0x480;
constexpr uint32_t kBdaBufferEnd = 0x482;
constexpr uint16_t kRingStart = 0x1E;  // offsets from 0040:0000
constexpr uint16_t kRingEnd = 0x3E;

bool breakPending = false;
bool breaking = false;    // "^C" is being written
bool inputEnded = false;  // no key will come beyond those in the buffer

uint16_t Next(Machine& m, uint16_t at) {
  at = uint16_t(at + 2);
  uint16_t start = m.mem.Read16(kBdaBufferStart), end = m.mem.Read16(kBdaBufferEnd);
  return at >= end ? start : at;
}

bool Peek(Machine& m, uint16_t& key) {
  uint16_t head = m.mem.Read16(kBdaHead);
  if (head == m.mem.Read16(kBdaTail)) return false;
  key = m.mem.Read16(kBiosDataArea + head);
  return true;
}

void Take(Machine& m) {
  uint16_t head = m.mem.Read16(kBdaHead);
  if (head != m.mem.Read16(kBdaTail)) m.mem.Write16(kBdaHead, Next(m, head));
}

// The program asks for a key and the buffer is empty: when the keyboard's input has
// ended, nobody can type the key it waits for, so a local run ends as Ctrl-Break ends
// it (and the BBS's log learns why). A caller on a line plays on.
void CheckInputEnded(Machine& m) {
  if (!inputEnded || m.CallerLineAttached() || breaking) return;
  static const char kNote[] = "The local keyboard's input ended: no more keys to read\n";
  WriteError(kNote, sizeof kNote - 1);
  keyboard::PushCtrlBreak();
  keyboard::CheckBreak();
}

void KeyboardCall(Machine& m, Regs& r) {
  uint16_t key = 0;
  switch (r.ah()) {
    case 0x00:
    case 0x10:  // wait for a key and take it: AH scan code, AL character
      keyboard::CheckBreak();
      m.Pump();
      while (!Peek(m, key)) {
        CheckInputEnded(m);
        m.Idle();
        keyboard::CheckBreak();
      }
      Take(m);
      r.ax = key;
      break;
    case 0x01:
    case 0x11:  // is a key waiting: ZF clear and AX the key, which stays
      keyboard::CheckBreak();
      m.Pump();
      keyboard::CheckBreak();
      if (Peek(m, key)) {
        r.ax = key;
        r.zero = false;
      } else {
        CheckInputEnded(m);
        r.zero = true;
      }
      break;
    case 0x02:  // shift flags in AL
      r.al(m.mem.Read8(kBdaShiftFlags));
      break;
    case 0x12:  // extended shift flags: AL as 02h, AH the second byte
      r.al(m.mem.Read8(kBdaShiftFlags));
      r.ah(m.mem.Read8(kBdaShiftFlags2));
      break;
    default:
      break;
  }
}

}  // namespace

namespace keyboard {

KeyStroke KeyForChar(uint8_t ch) {
  static const char kRow1[] = "qwertyuiop";  // scan codes 10h to 19h
  static const char kRow2[] = "asdfghjkl";   // 1Eh to 26h
  static const char kRow3[] = "zxcvbnm";     // 2Ch to 32h
  struct Punct {
    char plain, shifted;
    uint8_t scan;
  };
  static const Punct kPunct[] = {
      {'1', '!', 0x02}, {'2', '@', 0x03}, {'3', '#', 0x04}, {'4', '$', 0x05},
      {'5', '%', 0x06}, {'6', '^', 0x07}, {'7', '&', 0x08}, {'8', '*', 0x09},
      {'9', '(', 0x0A}, {'0', ')', 0x0B}, {'-', '_', 0x0C}, {'=', '+', 0x0D},
      {'[', '{', 0x1A}, {']', '}', 0x1B}, {';', ':', 0x27}, {'\'', '"', 0x28},
      {'`', '~', 0x29}, {'\\', '|', 0x2B}, {',', '<', 0x33}, {'.', '>', 0x34},
      {'/', '?', 0x35}, {' ', ' ', 0x39}};
  switch (ch) {
    case 8:
    case 127:
      return {8, 0x0E};
    case 9:
      return {9, 0x0F};
    case 10:
      return {10, 0x1C};  // Ctrl-Enter
    case 13:
      return {13, 0x1C};
    case 27:
      return {27, 0x01};
    default:
      break;
  }
  uint8_t letter = 0;
  if (ch >= 1 && ch <= 26) letter = uint8_t('a' + ch - 1);  // Ctrl-letter
  if (std::isalpha(ch) && ch < 128) letter = uint8_t(std::tolower(ch));
  if (letter) {
    for (int i = 0; kRow1[i]; ++i)
      if (kRow1[i] == letter) return {ch, uint8_t(0x10 + i)};
    for (int i = 0; kRow2[i]; ++i)
      if (kRow2[i] == letter) return {ch, uint8_t(0x1E + i)};
    for (int i = 0; kRow3[i]; ++i)
      if (kRow3[i] == letter) return {ch, uint8_t(0x2C + i)};
  }
  for (const Punct& p : kPunct)
    if (ch == uint8_t(p.plain) || ch == uint8_t(p.shifted)) return {ch, p.scan};
  return {ch, 0};
}

bool PushKey(KeyStroke k) {
  Machine& m = machine();
  uint16_t tail = m.mem.Read16(kBdaTail);
  uint16_t next = Next(m, tail);
  if (next == m.mem.Read16(kBdaHead)) return false;  // full
  m.mem.Write16(kBiosDataArea + tail, uint16_t(k.scan << 8 | k.ch));
  m.mem.Write16(kBdaTail, next);
  return true;
}

int PushText(std::string_view text) {
  int n = 0;
  for (char c : text) {
    if (!PushKey(KeyForChar(uint8_t(c)))) break;
    ++n;
  }
  return n;
}

int FreeSlots() {
  Machine& m = machine();
  int head = m.mem.Read16(kBdaHead), tail = m.mem.Read16(kBdaTail);
  int size = (m.mem.Read16(kBdaBufferEnd) - m.mem.Read16(kBdaBufferStart)) / 2;
  int used = ((tail - head) / 2 + size) % size;
  return size - 1 - used;
}

bool KeyWaiting() {
  uint16_t key;
  return Peek(machine(), key);
}

void ClearBuffer() {
  Machine& m = machine();
  m.mem.Write16(kBdaHead, m.mem.Read16(kBdaTail));
}

void SetShiftFlags(uint8_t flags) { machine().mem.Write8(kBdaShiftFlags, flags); }

void PushCtrlBreak() {
  Machine& m = machine();
  // As the PC's keyboard handler does: flag it, empty the buffer, call int 1Bh.
  m.mem.Write8(kBdaBreakFlag, m.mem.Read8(kBdaBreakFlag) | 0x80);
  ClearBuffer();
  breakPending = true;
  Regs r;
  m.Int(0x1B, r);
}

bool BreakPending() { return breakPending; }

void CheckBreak() {
  if (!breakPending || breaking) return;
  breakPending = false;
  breaking = true;
  console::Write("^C");
  console::WriteLn();
  // With nobody watching the screen, the BBS's log still learns how the run ended.
  if (!console::TerminalAttached()) WriteError("^C\n", 3);
  breaking = false;
  machine().Terminate(255);
}

void EndInput() { inputEnded = true; }

}  // namespace keyboard

void InstallKeyboardBios(Machine& m) {
  breakPending = false;
  breaking = false;
  inputEnded = false;
  m.mem.Write16(kBdaBufferStart, kRingStart);
  m.mem.Write16(kBdaBufferEnd, kRingEnd);
  m.mem.Write16(kBdaHead, kRingStart);
  m.mem.Write16(kBdaTail, kRingStart);
  m.HookVector(0x16, [&m](Regs& r) { KeyboardCall(m, r); }).Keep();
}

}  // namespace platform
