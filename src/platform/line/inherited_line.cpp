// fd:N: a socket or tty the BBS hands over, open on descriptor N. The door reads and
// writes it and leaves it open, as it found it, at the end; a tty is raw for the call,
// as on standard input.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/line/line_spec.h"
#include "platform/line/raw_terminal.h"

namespace platform {

std::unique_ptr<Line> OpenInheritedLine(const std::string& text, const LineOptions& options,
                                        std::string& error) {
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    error = "fd:" + text + " does not name a descriptor number";
    return nullptr;
  }
  int fd = std::stoi(text);
  if (fcntl(fd, F_GETFD) < 0) {
    error = "fd:" + text + " is not an open descriptor";
    return nullptr;
  }
  // One descriptor both ways, with a far end that can hang up: a file, a pipe or
  // /dev/null would read as a caller gone before the first key.
  struct stat st;
  if (fstat(fd, &st) != 0 || !(S_ISSOCK(st.st_mode) || isatty(fd))) {
    char target[256];
    std::string link = "/proc/self/fd/" + text;
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    error = "fd:" + text + " is not a socket or a terminal" +
            (n > 0 ? " (it is " + std::string(target, size_t(n)) + ")" : std::string());
    return nullptr;
  }
  return OpenHandedOverLine(fd, fd, options, "descriptor " + text);
}

}  // namespace platform
