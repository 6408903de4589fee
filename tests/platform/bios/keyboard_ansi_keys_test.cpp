/*
 * Feeds terminal byte strings to the ANSI key decoder and compares the PC keystrokes that come
 * out. Decode runs one string through a newly started decoder, and Keys turns the result into
 * text, so a case is just bytes in and hex pairs out. The flush flag stands for the moment when no
 * more bytes are expected: without it an unfinished sequence stays held in the decoder, with it
 * the held bytes come out as keys typed one by one.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/ansi_keys.h"
#include "platform/bios/keyboard_bios.h"

using platform::AnsiKeyDecoder;
using platform::keyboard::KeyStroke;

namespace {

// Keystrokes as "cc:ss" hex pairs, for readable comparisons.
std::string Keys(const std::vector<KeyStroke>& keys) {
  std::string s;
  char buf[8];
  for (const KeyStroke& k : keys) {
    std::snprintf(buf, sizeof buf, "%s%02X:%02X", s.empty() ? "" : " ", k.ch, k.scan);
    s += buf;
  }
  return s;
}

std::string Decode(const std::string& bytes, bool flush) {
  AnsiKeyDecoder d;
  platform::AnsiKeyDecoderStart(d);
  std::vector<KeyStroke> out;
  // A plain char may be signed, so the cast keeps bytes from 80h up in the range 0 to 255.
  for (char c : bytes) platform::DecodeAnsiKey(d, uint8_t(c), out);
  if (flush) platform::FlushAnsiKeys(d, out);
  return Keys(out);
}

// Nothing is flushed here, so a sequence must be complete at its own last byte. In the
// modifyOtherKeys and CSI u forms the modifier is 1 plus Shift 1, Alt 2 and Ctrl 4: 3 is Alt and 4
// is Alt with Shift, both giving an Alt key, while 5 is Ctrl alone and gives no key.
TEST(AnsiKeys, SequencesBecomeExtendedKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  } cases[] = {
      {"up", "\x1B[A", "00:48"},
      {"down", "\x1B[B", "00:50"},
      {"right", "\x1B[C", "00:4D"},
      {"left", "\x1B[D", "00:4B"},
      {"application up", "\x1BOA", "00:48"},
      {"home H", "\x1B[H", "00:47"},
      {"end F", "\x1B[F", "00:4F"},
      {"home 1~", "\x1B[1~", "00:47"},
      {"home 7~", "\x1B[7~", "00:47"},
      {"insert", "\x1B[2~", "00:52"},
      {"delete", "\x1B[3~", "00:53"},
      {"end 4~", "\x1B[4~", "00:4F"},
      {"pgup", "\x1B[5~", "00:49"},
      {"pgdn", "\x1B[6~", "00:51"},
      {"F1 SS3", "\x1BOP", "00:3B"},
      {"F4 SS3", "\x1BOS", "00:3E"},
      {"F1 11~", "\x1B[11~", "00:3B"},
      {"F5", "\x1B[15~", "00:3F"},
      {"F6", "\x1B[17~", "00:40"},
      {"F10", "\x1B[21~", "00:44"},
      {"F11", "\x1B[23~", "00:85"},
      {"F12", "\x1B[24~", "00:86"},
      {"linux console F3", "\x1B[[C", "00:3D"},
      {"ctrl-up keeps the key", "\x1B[1;5A", "00:48"},
      {"ctrl-pgup keeps the key", "\x1B[5;5~", "00:49"},
      {"shift-F1 as a CSI letter", "\x1B[1;2P", "00:3B"},
      {"shift-tab in the SS3 form", "\x1BOZ", "00:0F"},
      {"shift-tab", "\x1B[Z", "00:0F"},
      {"unknown sequence is dropped", "\x1B[99~x", "78:2D"},
      {"two in a row", "\x1B[A\x1B[B", "00:48 00:50"},
      // Alt and a letter: the PC's Alt key (character 0, the letter's scan code).
      {"alt-h as Esc h", "\x1Bh", "00:23"},
      {"alt-shift-u as Esc U", "\x1BU", "00:16"},
      {"alt-d in xterm's modifyOtherKeys form", "\x1B[27;3;100~", "00:20"},
      {"alt-shift-k in xterm's modifyOtherKeys form", "\x1B[27;4;75~", "00:25"},
      {"alt-k in the CSI u form", "\x1B[107;3u", "00:25"},
      {"ctrl-h in the modifyOtherKeys form is no Alt key", "\x1B[27;5;104~", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, false), c.want);
  }
}

// An Esc is held until the next byte decides its meaning: a letter makes an Alt key, a digit
// releases it as a typed Esc, and a second Esc releases the first and is held in its place. The
// literal for Esc and a digit is split in two because a hex escape would otherwise take in the
// '1'.
TEST(AnsiKeys, PlainBytesAndLoneEsc) {
  struct Case {
    const char* name;
    std::string bytes;
    bool flush;
    std::string want;
  } cases[] = {
      {"letters keep their scan codes", "aZ1", false, "61:1E 5A:2C 31:02"},
      {"CR is Enter", "\r", false, "0D:1C"},
      {"LF alone is Enter", "\n", false, "0D:1C"},
      {"CR LF is one Enter", "\r\n", false, "0D:1C"},
      {"LF LF is two", "\n\n", false, "0D:1C 0D:1C"},
      {"DEL is Backspace", "\x7F", false, "08:0E"},
      {"Ctrl-C", "\x03", false, "03:2E"},
      {"lone Esc waits", "\x1B", false, ""},
      {"lone Esc on flush", "\x1B", true, "1B:01"},
      {"Esc then a digit", "\x1B" "1", false, "1B:01 31:02"},
      {"Esc, Esc then a letter", "\x1B\x1Bx", false, "1B:01 00:2D"},
      {"Esc Esc [A", "\x1B\x1B[A", false, "1B:01 00:48"},
      {"unfinished sequence typed on flush", "\x1B[", true, "1B:01 5B:1A"},
      {"broken by a control byte", "\x1B[1\r", false, "1B:01 5B:1A 31:02 0D:1C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.bytes, c.flush), c.want);
  }
}

TEST(AnsiKeys, OverlongSequenceIsTypedNotLost) {
  std::string bytes = "\x1B[" + std::string(30, '1') + "~";
  std::string got = Decode(bytes, true);
  EXPECT_EQ(got.substr(0, 11), "1B:01 5B:1A");
  EXPECT_NE(got.find("7E:29"), std::string::npos);  // the '~' came through as typed
}

TEST(AnsiKeys, SequenceThatFillsTheBufferIsTypedNotOverrun) {
  // Esc, '[', 13 digits and a final byte: one more than the decoder holds.
  std::string bytes = "\x1B[" + std::string(14, '1') + "~";
  std::string got = Decode(bytes, true);
  EXPECT_EQ(got.substr(0, 11), "1B:01 5B:1A");
  // One keystroke is five characters of text, so this demands that '~' is the very last key, not
  // just present somewhere.
  EXPECT_EQ(got.substr(got.size() - 5), "7E:29");
}

// The renderer teaches ncurses the same table: each of its sequences is a key here too.
TEST(AnsiKeys, EveryKnownSequenceDecodesToItsKey) {
  for (const platform::KeySequence& s : platform::KeySequences()) {
    // The message skips the first byte, the Esc itself, so that a failure does not send a live
    // escape sequence to the terminal.
    EXPECT_EQ(Decode(s.bytes, false), Keys({s.key})) << "case=Esc " << (s.bytes + 1);
  }
}

}  // namespace
