// Code page 437, the PC's character set, as Unicode: what the text screen shows.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The glyph of a screen byte. Byte 0 shows as a blank, like a space.
char32_t Cp437ToUnicode(uint8_t ch);
// The same glyph in UTF-8.
std::string Cp437ToUtf8(uint8_t ch);
// Appends the UTF-8 of a code point.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace platform
