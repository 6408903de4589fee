// pty: a new pseudo-terminal whose far end a caller's program opens (a DOS BBS under
// an emulator with a virtual COM port, a terminal program). It is made with the
// settings; when the door takes the call (AnsweringLine) its path goes to the sysop
// and the machine waits until something opens it. The carrier drops when the last
// program that had it open closes it.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/answering_line.h"
#include "platform/line/line_spec.h"

namespace platform {

namespace {

class PtyLine : public AnsweringLine {
 public:
  PtyLine(Machine& m, int master, const std::string& path, LineOptions options)
      : AnsweringLine(m, path), master_(master), path_(path), options_(options) {}
  ~PtyLine() override {
    if (master_ >= 0) close(master_);
  }

 protected:
  // The far end reads as hung up until a program opens it.
  std::unique_ptr<FdLine> TryAnswer(std::string& error) override {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, 0) < 0) {
      if (errno == EINTR) return nullptr;
      error = "pty: " + std::string(std::strerror(errno));
      return nullptr;
    }
    if (p.revents & POLLHUP) return nullptr;
    int master = master_;
    master_ = -1;  // the caller's line has it now
    return std::make_unique<FdLine>(master, master, true, options_, path_);
  }

 private:
  int master_;
  std::string path_;
  LineOptions options_;
};

}  // namespace

std::unique_ptr<Line> OpenPtyLine(Machine& m, const LineOptions& options, std::string& error) {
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
  return std::make_unique<PtyLine>(m, master, path, options);
}

}  // namespace platform
