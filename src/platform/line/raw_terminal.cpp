#include "platform/line/raw_terminal.h"

#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/core/host_signals.h"
#include "platform/line/fd_line.h"

namespace platform {

namespace {

// A terminal held raw and the modes it had. A fatal signal's handler reads these.
struct HeldTerminal {
  int fd;
  dev_t device;
  termios modes;
  volatile sig_atomic_t held;
};
constexpr int kMaxHeld = 8;
HeldTerminal heldTerminals[kMaxHeld];
volatile sig_atomic_t heldCount = 0;

bool TerminalDevice(int fd, dev_t& device) {
  struct stat st;
  if (!isatty(fd) || fstat(fd, &st) != 0) return false;
  device = st.st_rdev;
  return true;
}

// A terminal the BBS has hung up refuses the modes; there is nobody left to see them.
void GiveBack(HeldTerminal& t) {
  if (!t.held) return;
  t.held = 0;
  tcsetattr(t.fd, TCSANOW, &t.modes);
}

// Safe in a signal handler.
void GiveBackAll() {
  for (int i = heldCount; i > 0; --i) GiveBack(heldTerminals[i - 1]);
}

// The terminal on fd raw; its index among the held ones, or -1 when fd is no terminal
// (or it cannot be held, which leaves it as it is).
int TakeRaw(int fd) {
  dev_t device;
  if (!TerminalDevice(fd, device)) return -1;
  for (int i = 0; i < heldCount; ++i)
    if (heldTerminals[i].held && heldTerminals[i].device == device) return i;
  termios modes;
  if (heldCount == kMaxHeld || tcgetattr(fd, &modes) != 0) return -1;
  termios raw = modes;
  cfmakeraw(&raw);  // no echo, line editing, signal keys, flow control or output processing; 8N
  raw.c_cc[VMIN] = 1;  // a read the line makes (after poll) gets what is there, never "nothing"
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &raw) != 0) return -1;
  if (heldCount == 0) {
    std::atexit(GiveBackAll);
    RestoreOnFatalSignal(GiveBackAll);
  }
  int i = heldCount;
  heldTerminals[i] = {fd, device, modes, 1};
  heldCount = i + 1;
  return i;
}

class RawTerminalLine : public FdLine {
 public:
  RawTerminalLine(int readFd, int writeFd, const LineOptions& options, std::string description,
                  int held)
      : FdLine(readFd, writeFd, false, options, std::move(description)), held_(held) {}
  ~RawTerminalLine() override {
    FinishWithin(0);
    GiveBack(heldTerminals[held_]);
  }
  // What is still buffered goes out unprocessed, then the modes go back.
  void Finish() override {
    FdLine::Finish();
    GiveBack(heldTerminals[held_]);
  }

 private:
  int held_;
};

}  // namespace

std::unique_ptr<Line> OpenHandedOverLine(int readFd, int writeFd, const LineOptions& options,
                                         std::string description) {
  int held = TakeRaw(readFd);
  if (held < 0)
    return std::make_unique<FdLine>(readFd, writeFd, false, options, std::move(description));
  return std::make_unique<RawTerminalLine>(readFd, writeFd, options, std::move(description), held);
}

bool IsCallerTerminal(int fd) {
  dev_t device;
  if (!TerminalDevice(fd, device)) return false;
  for (int i = 0; i < heldCount; ++i)
    if (heldTerminals[i].held && heldTerminals[i].device == device) return true;
  return false;
}

}  // namespace platform
