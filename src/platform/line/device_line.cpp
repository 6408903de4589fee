// device:PATH: a real serial port through termios: raw 8N1 at the speed the door set
// (a UART's divisor, a driver's speed code), DTR and RTS driven by the door, DCD and
// CTS read from the port. A device that has no modem lines (a pseudo-terminal standing
// in for one) has its carrier from the far end's open and close instead. The port is
// never hung up: closing leaves DTR as the door left it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"

namespace platform {

namespace {

speed_t TermiosSpeed(uint32_t bps) {
  static const struct {
    uint32_t bps;
    speed_t code;
  } kSpeeds[] = {{110, B110},     {150, B150},     {300, B300},       {600, B600},
                 {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                 {19200, B19200}, {38400, B38400}, {57600, B57600},   {115200, B115200}};
  speed_t best = B2400;
  uint32_t bestGap = UINT32_MAX;
  for (const auto& s : kSpeeds) {
    uint32_t gap = s.bps > bps ? s.bps - bps : bps - s.bps;
    if (gap < bestGap) {
      bestGap = gap;
      best = s.code;
    }
  }
  return best;
}

class DeviceLine : public FdLine {
 public:
  DeviceLine(int fd, LineOptions options, const std::string& path)
      : FdLine(fd, fd, true, options, path), fd_(fd) {
    int bits;
    modemLines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
    if (modemLines_) status_ = bits;
  }

  bool Carrier() override {
    if (!FdLine::Carrier()) return false;
    return !modemLines_ || (status_ & TIOCM_CAR);
  }
  bool ClearToSend() override {
    if (!FdLine::Carrier()) return false;
    return !modemLines_ || (status_ & TIOCM_CTS);
  }
  bool DataSetReady() override { return !modemLines_ ? Carrier() : (status_ & TIOCM_DSR) != 0; }
  void SetDtr(bool on) override { Signal(TIOCM_DTR, on); }
  void SetRts(bool on) override { Signal(TIOCM_RTS, on); }
  void SetSpeed(uint32_t bps) override {
    termios t;
    if (bps == 0 || tcgetattr(fd_, &t) != 0) return;
    cfsetispeed(&t, TermiosSpeed(bps));
    cfsetospeed(&t, TermiosSpeed(bps));
    tcsetattr(fd_, TCSANOW, &t);
  }

 protected:
  bool StillConnected() override {
    if (!modemLines_) return true;
    int bits;
    if (ioctl(fd_, TIOCMGET, &bits) == 0) status_ = bits;
    return (status_ & TIOCM_CAR) != 0;
  }

 private:
  void Signal(int bit, bool on) {
    if (modemLines_) ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit);
  }

  int fd_;
  bool modemLines_ = false;
  int status_ = 0;
};

}  // namespace

std::unique_ptr<Line> OpenDeviceLine(const std::string& path, const LineOptions& options,
                                     std::string& error) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "device:" + path + ": " + std::strerror(errno);
    return nullptr;
  }
  termios t;
  if (tcgetattr(fd, &t) != 0) {
    error = "device:" + path + " is not a serial device";
    close(fd);
    return nullptr;
  }
  cfmakeraw(&t);  // 8 data bits, no parity, no echo, no translation
  // No hang-up when the door lets go of the port: the caller stays on.
  t.c_cflag &= ~tcflag_t(CSTOPB | PARENB | CRTSCTS | HUPCL);
  t.c_cflag |= CS8 | CREAD | CLOCAL;  // the door watches DCD itself
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
  return std::make_unique<DeviceLine>(fd, options, path);
}

}  // namespace platform
