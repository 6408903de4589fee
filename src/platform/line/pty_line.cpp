// pty: a new pseudo-terminal whose far end a caller's program opens (a DOS BBS under
// an emulator with a virtual COM port, a terminal program). Its path goes to standard
// error and the machine waits until something opens it; the carrier drops when the
// last program that had it open closes it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"

namespace platform {

std::unique_ptr<Line> OpenPtyLine(const LineOptions& options, std::string& error) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    error = std::string("pty: ") + std::strerror(errno);
    if (master >= 0) close(master);
    return nullptr;
  }
  std::string path = ptsname(master);
  termios t;
  if (tcgetattr(master, &t) == 0) {
    cfmakeraw(&t);  // the far end gets the door's bytes as they are
    tcsetattr(master, TCSANOW, &t);
  }
  // An open and close of our own marks the far end as hung up until a caller opens it.
  int probe = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) close(probe);

  std::fprintf(stderr, "Waiting for a caller on %s\n", path.c_str());
  std::fflush(stderr);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 0) < 0 && errno != EINTR) break;
    if (!(p.revents & POLLHUP)) break;
    usleep(20000);
  }
  return std::make_unique<FdLine>(master, master, true, options, path);
}

}  // namespace platform
