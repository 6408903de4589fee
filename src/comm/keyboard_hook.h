// The caller's keys for a terminal without RIPscrip: the keyboard hook on interrupt 16h
// makes the caller's characters look like keys typed at the local keyboard, each with a
// PC scan code, and turns the terminal's cursor and function-key sequences (ESC and two
// characters) and the two-byte form 00h + scan code into extended keys. The local
// keyboard (the previous handler, on interrupt 7Ch) is asked first.
#pragma once
#include <cstdint>

#include "platform/core/regs.h"

namespace comm {

// The scan code given to each character from the caller, by its value (0 to 127).
extern const uint8_t ScanCodeTable[128];

// Characters that came after an ESC and made no known sequence; they are read back one
// per key read. Slots and indices count from 1 to 10 and wrap from 10 to 1; empty when
// the indices are equal. Characters are queued only while it is empty.
struct KeyQueue {
  static constexpr uint8_t kSlots = 10;
  uint8_t slots[kSlots + 1] = {};  // slot 0 unused
  uint8_t writeIndex = 1, readIndex = 1;
  bool Empty() const { return writeIndex == readIndex; }
};

// The characters read after an ESC.
struct EscapeBuffer {
  uint8_t chars[2] = {};
  uint8_t count = 0;
};

struct RemoteKeyboard {
  KeyQueue keyQueue;
  EscapeBuffer escapeBuffer;
};
extern RemoteKeyboard remoteKeyboard;

// The waits of a key read, in BIOS ticks: for the character after a 00h lead-in or an
// ESC, and for the two characters of an ESC sequence.
inline constexpr uint32_t kLeadInTicks = 4;
inline constexpr uint32_t kSequenceTicks = 8;

// The queue and the buffer empty (installation does it).
void ResetRemoteKeyboard();

// The scan code of the letter that ends an ESC sequence ("A" Up, "B" Down, "D" Left,
// "C" Right, "H" Home, "K" End, function keys...); 0 for any other. Case matters.
uint8_t EscapeToScan(uint8_t letter);
// Appends a character to the KeyQueue.
void QueueKey(uint8_t c);
// A caller's character as the door takes it: Ctrl-C becomes Ctrl-K (it would break a
// DOS program), Ctrl-P a space.
uint8_t ConvertCallerChar(uint8_t c);

// The interrupt 16h hook; functions by AH modulo 16: 0 read a key (waiting), 1 key
// status (a queued key first, then the caller's next character, then the local
// keyboard), 2 shift status (the local keyboard's); 3 to 15 do nothing.
void KeyboardHook(platform::Regs& r);

}  // namespace comm
