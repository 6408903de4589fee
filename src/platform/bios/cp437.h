// Code page 437, the PC's character set, as Unicode: what the text screen shows.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The glyph of a screen byte. Byte 0 shows as a blank, like a space.
char32_t Cp437ToUnicode(uint8_t ch);
// The same glyph in UTF-8.
std::string Cp437ToUtf8(uint8_t ch);
// What a terminal of the PC's character set shows for a byte of the door's stream:
// the stream's own controls (NUL, bell, backspace, tab, line feed, form feed, carriage
// return, escape) stay themselves; every other byte is its glyph.
char32_t StreamGlyph(uint8_t ch);
// The door's stream as a UTF-8 terminal must be sent it: each byte as StreamGlyph.
std::string StreamToUtf8(std::string_view bytes);
// Appends the UTF-8 of a code point.
void AppendUtf8(std::string& out, char32_t cp);
// The byte of the upper half (80h to FFh) that shows the code point; false when none
// does. (The control range's symbols are not looked for: those bytes are keys too.)
bool Cp437UpperByte(char32_t cp, uint8_t& ch);

// UTF-8 decoded one byte at a time, for bytes that arrive in pieces.
struct Utf8Decoder {
  char32_t cp = 0;
  int pending = 0;  // continuation bytes still expected
};
// Feeds one byte; true when it completes a code point (in cp). A malformed sequence
// is dropped and decoding starts again at the next byte that can start one.
bool DecodeUtf8(Utf8Decoder& d, uint8_t byte, char32_t& cp);

}  // namespace platform
