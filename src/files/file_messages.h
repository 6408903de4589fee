// The one-line reports of the file units.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace files {

// Each line is the text followed by the file's DOS path, when one is given. It goes to
// the local screen, and also to standard error when no terminal shows that screen (for
// the BBS's log, with the host path the DOS path names) -- unless the program has given
// the lines another route.

// What a line is.
enum class LineKind : uint8_t {
  kSurvived,  // a failure the program goes on after (a lock that could not be taken)
  kEnding,    // the failure that ends the program
  kForSysop,  // what the sysop should know and nobody else need see (a file made whole)
};

// The program's route for the lines: true when it has taken the line (shown it, logged
// it, as it sees fit); false leaves it to the local screen. A caller who sees a copy of
// the local screen must not read the sysop's host paths there: the route lets the
// program choose what the caller reads.
using LineRoute = bool (*)(LineKind kind, std::string_view text, std::string_view dosPath);
void SetLineRoute(LineRoute route);

// Writes the line and carries on.
void ReportLine(std::string_view text, std::string_view dosPath = {});
// Writes the line and ends the program with the exit code.
[[noreturn]] void ReportAndExit(std::string_view text, int exitCode,
                                std::string_view dosPath = {});
// A line for the sysop only.
void TellSysop(std::string_view text, std::string_view dosPath = {});

// A line (its line end included) for standard error, which the BBS's log takes: written
// at once, or, while a terminal shows the local screen (a line would land in the middle
// of it), when the program has ended.
void WriteForSysop(std::string line);

}  // namespace files
