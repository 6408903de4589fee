// stdio: the caller's bytes on standard input, the door's on standard output (a BBS
// that runs doors on a pipe or a pseudo-terminal). Both stay open at the end.
#include <unistd.h>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"

namespace platform {

std::unique_ptr<Line> OpenStdioLine(const LineOptions& options, std::string&) {
  return std::make_unique<FdLine>(STDIN_FILENO, STDOUT_FILENO, false, options,
                                  "standard input and output");
}

}  // namespace platform
