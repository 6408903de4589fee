// The one-line failure reports of the file units.
#pragma once
#include <string_view>

namespace files {

// Writes the line on the local screen and carries on.
void ReportLine(std::string_view text);
// Writes the line (also to standard error when no terminal shows the screen, for the
// BBS's log) and ends the program with the exit code.
[[noreturn]] void ReportAndExit(std::string_view text, int exitCode);

}  // namespace files
