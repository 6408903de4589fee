// The sysop's screen: shows the local console in the terminal the program runs in,
// or runs headless when there is none.
#pragma once
#include <string>

namespace platform {

// The one call the program entry makes, after the machine's settings are applied.
// With standard output a terminal (and TERM usable, and standard input not the
// caller's line), an ncursesw renderer draws the text screen at the machine's safe
// points, the terminal's keys become BIOS keystrokes and its mouse the int 33h
// driver's; the terminal is put back on every way out and the final screen is left
// visible in it. Otherwise the console is headless and piped standard input (when
// it is not the caller's line) is read as typed keys. In both cases
// GLINTFIELD_SCREEN_DUMP names a file that gets the 4000 bytes of B800:0000 at exit.
void AttachLocalConsole(bool stdinIsCallerLine);

// Writes the text screen to a file as 4000 bytes of character, attribute pairs.
bool DumpScreen(const std::string& path);

}  // namespace platform
