#include "platform/ansi_keys.h"

namespace platform {

using keyboard::ExtendedKey;
using keyboard::KeyStroke;

namespace {

constexpr uint8_t kEsc = 27;

// "Esc [ n ~" keys by n.
bool TildeKey(int n, KeyStroke& k) {
  switch (n) {
    case 1: case 7: k = ExtendedKey(keyboard::kScanHome); return true;
    case 2: k = ExtendedKey(keyboard::kScanInsert); return true;
    case 3: k = ExtendedKey(keyboard::kScanDelete); return true;
    case 4: case 8: k = ExtendedKey(keyboard::kScanEnd); return true;
    case 5: k = ExtendedKey(keyboard::kScanPgUp); return true;
    case 6: k = ExtendedKey(keyboard::kScanPgDn); return true;
    case 23: k = ExtendedKey(keyboard::kScanF11); return true;
    case 24: k = ExtendedKey(keyboard::kScanF12); return true;
    default: break;
  }
  if (n >= 11 && n <= 15) {  // F1 to F5
    k = ExtendedKey(uint8_t(keyboard::kScanF1 + n - 11));
    return true;
  }
  if (n >= 17 && n <= 21) {  // F6 to F10
    k = ExtendedKey(uint8_t(keyboard::kScanF1 + 5 + n - 17));
    return true;
  }
  return false;
}

// The key a final letter names after "Esc [" or "Esc O".
bool LetterKey(uint8_t c, KeyStroke& k) {
  switch (c) {
    case 'A': k = ExtendedKey(keyboard::kScanUp); return true;
    case 'B': k = ExtendedKey(keyboard::kScanDown); return true;
    case 'C': k = ExtendedKey(keyboard::kScanRight); return true;
    case 'D': k = ExtendedKey(keyboard::kScanLeft); return true;
    case 'H': k = ExtendedKey(keyboard::kScanHome); return true;
    case 'F': k = ExtendedKey(keyboard::kScanEnd); return true;
    case 'Z': k = {0, 0x0F}; return true;  // Shift-Tab
    case 'P': case 'Q': case 'R': case 'S':
      k = ExtendedKey(uint8_t(keyboard::kScanF1 + c - 'P'));
      return true;
    default: return false;
  }
}

void Plain(AnsiKeyDecoder& d, uint8_t byte, std::vector<KeyStroke>& out) {
  bool cr = byte == 13;
  if (byte == 10) {
    if (!d.lastWasCr) out.push_back(keyboard::KeyForChar(13));
  } else {
    out.push_back(keyboard::KeyForChar(byte));
  }
  d.lastWasCr = cr;
}

// A complete sequence in d.pending: its key, or nothing for one we do not know.
void Finish(AnsiKeyDecoder& d, std::vector<KeyStroke>& out) {
  uint8_t intro = d.pending[1], final = d.pending[d.count - 1];
  KeyStroke k;
  bool known = false;
  if (intro == 'O') {
    known = LetterKey(final, k);
  } else if (d.count == 4 && d.pending[2] == '[' && final >= 'A' && final <= 'E') {
    k = ExtendedKey(uint8_t(keyboard::kScanF1 + final - 'A'));  // Linux console F1-F5
    known = true;
  } else if (final == '~') {
    int n = 0;
    for (int i = 2; i < d.count - 1 && d.pending[i] >= '0' && d.pending[i] <= '9'; ++i)
      n = n * 10 + (d.pending[i] - '0');
    known = TildeKey(n, k);
  } else {
    known = LetterKey(final, k);  // modifiers ("1;5A") do not change the key
  }
  if (known) out.push_back(k);
  d.count = 0;
}

}  // namespace

void AnsiKeyDecoderStart(AnsiKeyDecoder& d) { d = AnsiKeyDecoder{}; }

void FlushAnsiKeys(AnsiKeyDecoder& d, std::vector<KeyStroke>& out) {
  uint8_t n = d.count;
  d.count = 0;
  for (uint8_t i = 0; i < n; ++i) Plain(d, d.pending[i], out);
}

void DecodeAnsiKey(AnsiKeyDecoder& d, uint8_t byte, std::vector<KeyStroke>& out) {
  if (d.count == 0) {
    if (byte == kEsc) {
      d.pending[d.count++] = byte;
      d.lastWasCr = false;
    } else {
      Plain(d, byte, out);
    }
    return;
  }
  if (d.count == 1) {
    if (byte == '[' || byte == 'O') {
      d.pending[d.count++] = byte;
      return;
    }
    FlushAnsiKeys(d, out);  // the Esc was a key of its own
    DecodeAnsiKey(d, byte, out);
    return;
  }
  bool parameter = (byte >= '0' && byte <= '9') || byte == ';' ||
                   (byte == '[' && d.count == 2 && d.pending[1] == '[');
  if (parameter && d.pending[1] == '[') {
    if (d.count == sizeof d.pending) {  // far too long for a key: typed as it came
      FlushAnsiKeys(d, out);
      DecodeAnsiKey(d, byte, out);
      return;
    }
    d.pending[d.count++] = byte;
    return;
  }
  if (byte >= 0x40 && byte <= 0x7E) {
    d.pending[d.count++] = byte;
    Finish(d, out);
    return;
  }
  // Anything else breaks the sequence off: what came so far was typed as it is.
  FlushAnsiKeys(d, out);
  DecodeAnsiKey(d, byte, out);
}

}  // namespace platform
