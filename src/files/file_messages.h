// The one-line failure reports of the file units.
#pragma once
#include <string_view>

namespace files {

// Each line is the text followed by the file's DOS path, when one is given. It goes to
// the local screen, and also to standard error when no terminal shows that screen (for
// the BBS's log, with the host path the DOS path names).

// Writes the line and carries on.
void ReportLine(std::string_view text, std::string_view dosPath = {});
// Writes the line and ends the program with the exit code.
[[noreturn]] void ReportAndExit(std::string_view text, int exitCode,
                                std::string_view dosPath = {});

}  // namespace files
