// stdio: the caller's bytes on standard input, the door's on standard output (a BBS
// that runs doors on a pipe or a pseudo-terminal; a terminal is raw for the call). Both
// stay open at the end.
#include <unistd.h>

#include "platform/line/line_spec.h"
#include "platform/line/raw_terminal.h"

namespace platform {

std::unique_ptr<Line> OpenStdioLine(const LineOptions& options, std::string&) {
  return OpenHandedOverLine(STDIN_FILENO, STDOUT_FILENO, options, "standard input and output");
}

}  // namespace platform
