// The keyboard hook: a key read waits on the local keyboard and the caller's line,
// then decodes what the caller sent.
#include "comm/keyboard_hook.h"

#include "comm/console_hooks.h"
#include "comm/port_service.h"
#include "host/multitasker.h"
#include "platform/core/clock.h"
#include "platform/core/machine.h"

namespace comm {

using platform::machine;
using platform::Regs;

RemoteKeyboard remoteKeyboard;

// clang-format off
const uint8_t ScanCodeTable[128] = {
    0x00, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};
// clang-format on

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kEscScan = 0x01;
constexpr uint8_t kDel = 0x7F;
constexpr uint8_t kDelScan = 0x53;
constexpr uint8_t kCtrlC = 0x03, kCtrlK = 0x0B, kCtrlP = 0x10;
constexpr uint16_t kPollMicroseconds = 1000;

// The letters that end an ESC sequence, positions 1 to 27, and the scan code of each.
struct EscapeLetter {
  char letter;
  uint8_t scan;
};
constexpr EscapeLetter EscapeLetters[27] = {
    {'A', 0x48}, {'B', 0x50}, {'D', 0x4B}, {'C', 0x4D}, {'H', 0x47}, {'K', 0x4F},  // cursor keys
    {'P', 0x3B}, {'Q', 0x3C}, {'w', 0x3D}, {'x', 0x3E}, {'t', 0x3F}, {'u', 0x40},  // F1 to F6
    {'q', 0x41}, {'r', 0x42}, {'p', 0x43}, {'p', 0x44},                            // F7 to F10
    {'R', 0x54}, {'S', 0x55}, {'y', 0x56}, {'m', 0x57}, {'v', 0x58},               // Shift-F1 to F5
    {'l', 0x59}, {'s', 0x5A}, {'M', 0x5B}, {'n', 0x5C}, {'M', 0x5D},               // Shift-F6 to F10
    {'L', 0x77},                                                                   // Ctrl-Home
};

// The scan codes a 00h lead-in may bring.
bool IsExtendedLeadScan(uint8_t scan) {
  return (scan >= 0x3B && scan <= 0x40) ||  // F1 to F6
         (scan >= 0x47 && scan <= 0x53) ||  // keypad Home to Del
         scan == 0x73 || scan == 0x74 ||    // Ctrl-Left, Ctrl-Right
         scan == 0x76 || scan == 0x84;      // Ctrl-PgDn, Ctrl-PgUp
}

// BIOS ticks since start, across midnight (where the count starts again at 0).
uint32_t TicksNow() { return machine().mem.Read32(platform::kBdaTickCount); }
uint32_t TicksSince(uint32_t start) {
  uint32_t now = TicksNow();
  return now >= start ? now - start : now + platform::kTicksPerDay - start;
}

// Waits up to ticks for a character from the caller; true when one waits.
bool CallerCharWithin(uint32_t ticks) {
  uint32_t start = TicksNow();
  while (!CharReady()) {
    if (TicksSince(start) >= ticks) return false;
    host::PauseMicroseconds(kPollMicroseconds);
  }
  return true;
}

bool LocalKeyWaiting() {
  Regs q;
  q.ah(0x01);
  machine().Int(kKeyboardSpare, q);
  return !q.zero;
}

bool CallerKeyWaiting() { return CharReady() && !consoleHooks.carrierLost; }

uint8_t DequeueKey() {
  KeyQueue& q = remoteKeyboard.keyQueue;
  uint8_t c = q.slots[q.readIndex];
  q.readIndex = q.readIndex == KeyQueue::kSlots ? 1 : uint8_t(q.readIndex + 1);
  return c;
}

// After an ESC: the two characters of a sequence give an extended key; anything else
// is queued, and the ESC is the key.
void DecodeEscape(Regs& r) {
  EscapeBuffer& e = remoteKeyboard.escapeBuffer;
  e.count = 0;
  uint32_t start = TicksNow();
  while (e.count < 2 && TicksSince(start) < kSequenceTicks) {
    if (CharReady()) {
      e.chars[e.count++] = ConvertCallerChar(ReadChar());
    } else {
      host::PauseMicroseconds(kPollMicroseconds);
    }
  }
  uint8_t scan = e.count == 2 ? EscapeToScan(e.chars[1]) : 0;
  if (scan != 0) {
    r.al(0);
    r.ah(scan);
    return;
  }
  for (uint8_t i = 0; i < e.count; ++i) QueueKey(e.chars[i]);
  r.al(kEsc);
  r.ah(kEscScan);
}

// Function 0: read a key, waiting for one.
void ReadKey(Regs& r) {
  if (!remoteKeyboard.keyQueue.Empty()) {
    uint8_t c = DequeueKey();
    r.al(c);
    r.ah(ScanCodeTable[c % 128]);
    SetBlockByte(kBlockLastKeyLocal, 0);
    return;
  }

  uint16_t limit = BlockWord(kBlockInactivityTicks);
  uint32_t start = TicksNow();
  bool localKey = false;
  bool ready = false;
  do {
    localKey = LocalKeyWaiting();
    ready = CallerKeyWaiting() || localKey;
    if (limit != 0 && !ready && TicksSince(start) >= limit) ready = true;
    if (!ready) {
      DrainOutput();
      host::ReleaseTimeSlice();
    }
    ConsoleCarrierCheck();
  } while (!ready && !consoleHooks.carrierLost);
  if (limit != 0 && TicksSince(start) >= limit) RunCarrierAction();

  if (localKey) {
    Regs q;
    q.ah(0x00);
    machine().Int(kKeyboardSpare, q);
    r.ax = q.ax;
    SetBlockByte(kBlockLastKeyLocal, 1);
    return;
  }
  if (!CallerKeyWaiting()) {
    // The wait ended without a key (the carrier or the inactivity limit): Esc, as an
    // expired wait reaches the door's key input everywhere.
    r.al(kEsc);
    r.ah(kEscScan);
    return;
  }

  uint8_t c = ConvertCallerChar(ReadChar());
  r.al(c);
  r.ah(ScanCodeTable[c % 127]);
  SetBlockByte(kBlockLastKeyLocal, 0);
  if (c == kDel) {
    r.al(0);
    r.ah(kDelScan);
  }

  if (r.al() == 0) {
    // A 00h lead-in (or a DEL) takes the character that follows as its scan code.
    if (CallerCharWithin(kLeadInTicks)) {
      uint8_t scan = ReadChar();
      if (IsExtendedLeadScan(scan)) r.ah(scan);  // anything else is lost
    }
  } else if (r.al() == kEsc) {
    if (CallerCharWithin(kLeadInTicks)) DecodeEscape(r);
  }
}

// Function 1: is a key waiting? A key left in the queue, the caller's next character,
// or the local answer.
void KeyStatus(Regs& r) {
  KeyQueue& q = remoteKeyboard.keyQueue;
  if (!q.Empty()) {
    // What came after an ESC and made no sequence is the next key to read: a program
    // that asks first must see it, or it would wait for the caller's next key.
    r.zero = false;
    r.al(q.slots[q.readIndex]);
    r.ah(ScanCodeTable[r.al() % 128]);
    return;
  }
  if (!CharReady() || consoleHooks.carrierLost) {
    machine().Int(kKeyboardSpare, r);
    return;
  }
  r.zero = false;
  uint8_t c = ConvertCallerChar(PeekChar(0));
  r.al(c);
  r.ah(ScanCodeTable[c % 128]);
  if (c == kDel) {
    r.al(0);
    r.ah(kDelScan);
  }
}

}  // namespace

void ResetRemoteKeyboard() { remoteKeyboard = RemoteKeyboard{}; }

uint8_t EscapeToScan(uint8_t letter) {
  // From the last position down: a letter that appears twice gives its later key.
  for (int i = 26; i >= 0; --i)
    if (uint8_t(EscapeLetters[i].letter) == letter) return EscapeLetters[i].scan;
  return 0;
}

void QueueKey(uint8_t c) {
  KeyQueue& q = remoteKeyboard.keyQueue;
  q.slots[q.writeIndex] = c;
  q.writeIndex = q.writeIndex == KeyQueue::kSlots ? 1 : uint8_t(q.writeIndex + 1);
}

uint8_t ConvertCallerChar(uint8_t c) {
  if (c == kCtrlC) return kCtrlK;
  if (c == kCtrlP) return ' ';
  return c;
}

void KeyboardHook(Regs& r) {
  OutputEmpty();  // restarts a transmitter whose interrupt was lost
  ConsoleCarrierCheck();
  switch (r.ah() & 0x0F) {
    case 0x00:  // read a key, waiting
      ReadKey(r);
      break;
    case 0x01:  // key status
      KeyStatus(r);
      break;
    case 0x02:  // shift status: the local keyboard's
      machine().Int(kKeyboardSpare, r);
      break;
    default:  // nothing; the registers come back as they went
      break;
  }
}

}  // namespace comm
