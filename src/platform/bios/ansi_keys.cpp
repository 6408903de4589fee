#include "platform/bios/ansi_keys.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using keyboard::KeyStroke;

namespace {

constexpr uint8_t kEsc = 27;

constexpr KeyStroke kShiftTab{0, 0x0F};

constexpr KeyStroke Ext(uint8_t scan) { return {0, scan}; }
constexpr KeyStroke F(int n) {  // F1 to F10 are 3Bh to 44h, F11 and F12 85h and 86h
  return Ext(uint8_t(n <= 10 ? keyboard::kScanF1 + n - 1 : keyboard::kScanF11 + n - 11));
}

constexpr KeySequence kSequences[] = {
    // Cursor keys, in the normal and the application form.
    {"\x1B[A", Ext(keyboard::kScanUp)},
    {"\x1B[B", Ext(keyboard::kScanDown)},
    {"\x1B[C", Ext(keyboard::kScanRight)},
    {"\x1B[D", Ext(keyboard::kScanLeft)},
    {"\x1BOA", Ext(keyboard::kScanUp)},
    {"\x1BOB", Ext(keyboard::kScanDown)},
    {"\x1BOC", Ext(keyboard::kScanRight)},
    {"\x1BOD", Ext(keyboard::kScanLeft)},
    // Home and End: xterm's two forms, the VT220's Find and Select, rxvt's.
    {"\x1B[H", Ext(keyboard::kScanHome)},
    {"\x1B[F", Ext(keyboard::kScanEnd)},
    {"\x1BOH", Ext(keyboard::kScanHome)},
    {"\x1BOF", Ext(keyboard::kScanEnd)},
    {"\x1B[1~", Ext(keyboard::kScanHome)},
    {"\x1B[4~", Ext(keyboard::kScanEnd)},
    {"\x1B[7~", Ext(keyboard::kScanHome)},
    {"\x1B[8~", Ext(keyboard::kScanEnd)},
    // The editing keys.
    {"\x1B[2~", Ext(keyboard::kScanInsert)},
    {"\x1B[3~", Ext(keyboard::kScanDelete)},
    {"\x1B[5~", Ext(keyboard::kScanPgUp)},
    {"\x1B[6~", Ext(keyboard::kScanPgDn)},
    // Function keys: F1-F4 as SS3 letters (and as CSI letters once modified), the
    // VT220 numbers for all twelve, and the Linux console's F1-F5.
    {"\x1BOP", F(1)},
    {"\x1BOQ", F(2)},
    {"\x1BOR", F(3)},
    {"\x1BOS", F(4)},
    {"\x1B[P", F(1)},
    {"\x1B[Q", F(2)},
    {"\x1B[R", F(3)},
    {"\x1B[S", F(4)},
    {"\x1B[11~", F(1)},
    {"\x1B[12~", F(2)},
    {"\x1B[13~", F(3)},
    {"\x1B[14~", F(4)},
    {"\x1B[15~", F(5)},
    {"\x1B[17~", F(6)},
    {"\x1B[18~", F(7)},
    {"\x1B[19~", F(8)},
    {"\x1B[20~", F(9)},
    {"\x1B[21~", F(10)},
    {"\x1B[23~", F(11)},
    {"\x1B[24~", F(12)},
    {"\x1B[[A", F(1)},
    {"\x1B[[B", F(2)},
    {"\x1B[[C", F(3)},
    {"\x1B[[D", F(4)},
    {"\x1B[[E", F(5)},
    {"\x1B[Z", kShiftTab},
};

// Alt and a letter, as the PC's keyboard gives it (character 0, the letter's scan
// code), in the forms terminals send: Esc before the key (xterm's metaSendsEscape, the
// Linux console, tmux, most others; Esc O is the SS3 introducer, so Alt-Shift-O is not
// known), and xterm's modifyOtherKeys forms "Esc [ 27 ; 3 ; code ~" and "Esc [ code ;
// 3 u" (modifier 3 Alt, 4 Alt and Shift).
void AddAltLetters(std::deque<std::string>& texts, std::vector<KeySequence>& table) {
  auto add = [&](std::string bytes, KeyStroke key) {
    texts.push_back(std::move(bytes));
    table.push_back({texts.back().c_str(), key});
  };
  for (char lower = 'a'; lower <= 'z'; ++lower) {
    char upper = char(lower - 'a' + 'A');
    KeyStroke alt = Ext(keyboard::KeyForChar(uint8_t(lower)).scan);
    add(std::string("\x1B") + lower, alt);
    if (upper != 'O') add(std::string("\x1B") + upper, alt);
    for (auto [letter, modifier] : {std::pair{lower, '3'}, std::pair{upper, '4'}}) {
      std::string code = std::to_string(int(letter));
      add("\x1B[27;" + std::string(1, modifier) + ";" + code + "~", alt);
      add("\x1B[" + code + ";" + std::string(1, modifier) + "u", alt);
    }
  }
}

// The fixed sequences and the Alt letters, made once; the texts stay where they are.
const std::vector<KeySequence>& AllSequences() {
  static std::deque<std::string> texts;
  static const std::vector<KeySequence> table = [] {
    std::vector<KeySequence> t(std::begin(kSequences), std::end(kSequences));
    AddAltLetters(texts, t);
    return t;
  }();
  return table;
}

bool Lookup(std::string_view bytes, KeyStroke& k) {
  for (const KeySequence& s : AllSequences())
    if (bytes == s.bytes) {
      k = s.key;
      return true;
    }
  return false;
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

// A complete sequence in d.pending: its key, or nothing for one we do not know. A
// sequence of the table is its key as it stands (an Alt letter's modifier is what makes
// it one); otherwise parameters that only add modifiers are dropped: "Esc [ 5 ; 5 ~" is
// PgUp and "Esc [ 1 ; 5 A" is Up. A letter key is known in either introducer's form.
void Finish(AnsiKeyDecoder& d, std::vector<KeyStroke>& out) {
  std::string_view seq(reinterpret_cast<const char*>(d.pending), d.count);
  KeyStroke k;
  if (Lookup(seq, k)) {
    out.push_back(k);
    d.count = 0;
    return;
  }
  char intro = seq[1], final = seq.back();
  std::string plain;
  if (intro == '[' && seq.size() == 4 && seq[2] == '[') {
    plain = seq;  // the Linux console's function keys
  } else if (final == '~') {
    std::string_view number = seq.substr(2, seq.size() - 3);
    plain = "\x1B[" + std::string(number.substr(0, number.find(';'))) + "~";
  } else {
    plain = {'\x1B', intro, final};
  }
  bool known = Lookup(plain, k);
  if (!known && final != '~') {
    plain[1] = intro == 'O' ? '[' : 'O';
    known = Lookup(plain, k);
  }
  if (known) out.push_back(k);
  d.count = 0;
}

}  // namespace

std::span<const KeySequence> KeySequences() { return AllSequences(); }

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
    KeyStroke alt;
    if (Lookup(std::string{char(kEsc), char(byte)}, alt)) {  // Esc and a letter: Alt
      out.push_back(alt);
      d.count = 0;
      return;
    }
    FlushAnsiKeys(d, out);  // the Esc was a key of its own
    DecodeAnsiKey(d, byte, out);
    return;
  }
  bool parameter = d.pending[1] == '[' &&
                   ((byte >= '0' && byte <= '9') || byte == ';' || (byte == '[' && d.count == 2));
  bool final = !parameter && byte >= 0x40 && byte <= 0x7E;
  if (!parameter && !final) {
    // Anything else breaks the sequence off: what came so far was typed as it is.
    FlushAnsiKeys(d, out);
    DecodeAnsiKey(d, byte, out);
    return;
  }
  if (d.count == sizeof d.pending) {  // far too long for a key: typed as it came
    FlushAnsiKeys(d, out);
    DecodeAnsiKey(d, byte, out);
    return;
  }
  d.pending[d.count++] = byte;
  if (final) Finish(d, out);
}

}  // namespace platform
