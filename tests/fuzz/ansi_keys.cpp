// The machine's decoder of a terminal's key bytes (platform/bios/ansi_keys.h), which
// turns what the sysop's terminal, piped keys and a caller under the host's service send
// into PC keystrokes.
//
// Input: byte 0 picks where the decoder is told that nothing more came (after byte i
// when (i * 29 + byte 0) % 11 is 0, and at the end); the rest are the terminal's bytes.
//
// Checked: an unfinished sequence always starts with Esc and stays within its buffer,
// and nothing is pending after a flush; no byte gives more than one key; a stream
// without Esc gives one key a byte, but for the LF of a CR LF.
#include <vector>

#include "fuzz_support.h"
#include "platform/bios/ansi_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint8_t seed = data[0];
  platform::AnsiKeyDecoder d;
  platform::AnsiKeyDecoderStart(d);
  std::vector<platform::keyboard::KeyStroke> keys;
  bool esc = false;
  size_t crLf = 0;
  for (size_t i = 1; i < size; ++i) {
    uint8_t b = data[i];
    esc = esc || b == 0x1B;
    if (b == '\n' && i > 1 && data[i - 1] == '\r') ++crLf;
    platform::DecodeAnsiKey(d, b, keys);
    fuzz::Check(d.count <= sizeof d.pending, "an unfinished sequence past its buffer");
    fuzz::Check(d.count == 0 || d.pending[0] == 0x1B, "an unfinished sequence without Esc");
    fuzz::Check(keys.size() <= i, "more keys than bytes");
    if ((i * 29 + seed) % 11 == 0 || i + 1 == size) {
      platform::FlushAnsiKeys(d, keys);
      fuzz::Check(!platform::AnsiKeyPending(d), "a sequence pending after a flush");
    }
  }
  if (!esc)
    fuzz::Check(keys.size() == size - 1 - crLf, "a stream without Esc did not give a key a byte");
  return 0;
}
