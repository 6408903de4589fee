// Decodes the bytes a terminal sends for keys (ANSI/VT cursor and function key
// sequences) into PC keystrokes. Pure: fed one byte at a time, and told when no more
// bytes are coming soon, so that a lone Esc can be told from the start of a sequence.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/bios/keyboard_bios.h"

namespace platform {

// A key sequence and the PC key it stands for.
struct KeySequence {
  const char* bytes;
  keyboard::KeyStroke key;
};
// The sequences terminals send for the extended keys, in the xterm, VT220, rxvt and
// Linux console forms, whatever the terminal's description says: one table for the
// piped keys and for the terminal renderer. Modified keys ("Esc [ 5 ; 5 ~", "Esc [ 1
// ; 5 A") are their plain forms with parameters added, and decode as the plain key.
// Alt and a letter is the PC's Alt key (character 0, the letter's scan code) in the
// forms terminals send it: Esc and the letter, and xterm's "Esc [ 27 ; 3 ; 104 ~" and
// "Esc [ 104 ; 3 u".
std::span<const KeySequence> KeySequences();

struct AnsiKeyDecoder {
  uint8_t pending[16] = {};  // an unfinished sequence, starting with Esc
  uint8_t count = 0;
  bool lastWasCr = false;  // a line feed right after a carriage return is the same Enter
};

void AnsiKeyDecoderStart(AnsiKeyDecoder& d);
// Appends the keystrokes the byte completes.
void DecodeAnsiKey(AnsiKeyDecoder& d, uint8_t byte, std::vector<keyboard::KeyStroke>& out);
// Nothing more came: an unfinished sequence is taken as the keys typed (a lone Esc).
void FlushAnsiKeys(AnsiKeyDecoder& d, std::vector<keyboard::KeyStroke>& out);
inline bool AnsiKeyPending(const AnsiKeyDecoder& d) { return d.count != 0; }

}  // namespace platform
