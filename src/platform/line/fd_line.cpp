#include "platform/line/fd_line.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace platform {

namespace {

constexpr size_t kOutCapacity = 4096;  // wire bytes the line holds for a slow far end
constexpr size_t kInCapacity = 65536;  // received bytes the door has not read yet
constexpr size_t kReadChunk = 4096;
// Telnet's answers to the caller's negotiation come on top of the door's bytes, never
// more than the requests that called for them: a read is no larger than the room left
// for its answers, so a caller who floods requests and reads none of the answers is no
// longer read, and the line stays this small.
constexpr size_t kOutLimit = kOutCapacity + kReadChunk;
// Wire bytes one pass reads at most: a caller who never stops sending does not keep the
// door in here.
constexpr size_t kReadPerPass = kInCapacity;
constexpr auto kIoInterval = std::chrono::microseconds(500);

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A descriptor of another's (a pipe or tty handed over by the BBS) becomes a
// non-blocking one of our own through a second open of the same file, so that its
// flags, which the BBS shares, stay as they were. -1 when that cannot be done.
int ReopenNonBlocking(int fd, int access) {
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return open(path.c_str(), access | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

}  // namespace

FdLine::FdLine(int readFd, int writeFd, bool ownsFds, LineOptions options,
               std::string description)
    : readFd_(readFd),
      writeFd_(writeFd),
      ownsFds_(ownsFds),
      utf8_(options.utf8),
      description_(std::move(description)) {
  socket_ = IsSocket(readFd_);
  if (!socket_ && !ownsFds_) {
    int r = ReopenNonBlocking(readFd_, readFd_ == writeFd_ ? O_RDWR : O_RDONLY);
    int w = readFd_ == writeFd_ ? r : ReopenNonBlocking(writeFd_, O_WRONLY);
    if (r >= 0 && w >= 0) {
      readFd_ = r;
      writeFd_ = w;
      ownsFds_ = true;  // our own second opens; the BBS's descriptors stay untouched
    } else {
      if (r >= 0) close(r);
      if (w >= 0 && w != r) close(w);
    }
  }
  if (options.telnet) {
    telnet_ = std::make_unique<Telnet>();
    telnet_->Start(out_);
  }
}

FdLine::~FdLine() { FinishWithin(0); }

void FdLine::Watch(Machine& m) {
  readWatch_ = m.WatchFd(readFd_, [this]() -> short { return closed_ ? 0 : POLLIN; });
  writeWatch_ = m.WatchFd(writeFd_, [this]() -> short {
    return !closed_ && !out_.empty() ? POLLOUT : 0;
  });
}

void FdLine::Poll() {
  if (finished_) return;
  auto now = std::chrono::steady_clock::now();
  bool due = machine().AfterIdle() || now - lastIo_ >= kIoInterval || out_.size() >= kOutCapacity;
  if (!due) return;
  lastIo_ = now;
  if (!closed_ && connected_ && !StillConnected()) Drop();
  ReadIn();
  WriteOut();
  NoteUnsent();
}

void FdLine::NoteUnsent() {
  int n = 0;
  unsent_ = socket_ && !closed_ && ioctl(writeFd_, SIOCOUTQNSD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

void FdLine::ReadIn() {
  if (closed_) return;
  if (inPos_ > 0 && (inPos_ == in_.size() || inPos_ >= kInCapacity)) {
    in_.erase(0, inPos_);
    inPos_ = 0;
    if (in_.empty() && in_.capacity() > kReadChunk) std::string().swap(in_);  // after a burst
  }
  for (size_t budget = kReadPerPass; in_.size() - inPos_ < kInCapacity && budget > 0;) {
    uint8_t buf[kReadChunk];
    size_t want = std::min(sizeof buf, budget);
    if (telnet_) want = std::min(want, kOutLimit - std::min(kOutLimit, out_.size()));
    if (want == 0) return;
    ssize_t n;
    if (socket_) {
      n = recv(readFd_, buf, want, MSG_DONTWAIT);
    } else {
      pollfd p{readFd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      if (!(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR))) {
        Drop();  // a tty's far end hung up
        return;
      }
      n = read(readFd_, buf, want);
    }
    if (n > 0) {
      budget -= size_t(n);
      if (telnet_) {
        std::string data;
        telnet_->Receive(buf, size_t(n), data, out_);
        Received(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      } else {
        Received(buf, size_t(n));
      }
      connected_ = true;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    Drop();  // end of file, a reset, a hung-up tty (EIO)
    return;
  }
}

void FdLine::WriteOut() {
  while (!closed_ && !out_.empty()) {
    ssize_t n;
    if (socket_) {
      n = send(writeFd_, out_.data(), out_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      pollfd p{writeFd_, POLLOUT, 0};
      if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLOUT)) {
        if (p.revents & (POLLHUP | POLLERR)) Drop();
        return;
      }
      n = write(writeFd_, out_.data(), out_.size());
    }
    if (n > 0) {
      out_.erase(0, size_t(n));
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    Drop();
    return;
  }
}

void FdLine::Received(const uint8_t* bytes, size_t n) {
  if (!utf8_) {
    in_.append(reinterpret_cast<const char*>(bytes), n);
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    char32_t cp;
    uint8_t pc;
    if (!DecodeUtf8(utf8In_, bytes[i], cp)) continue;
    if (cp < 0x80) {
      in_.push_back(char(cp));
    } else if (Cp437UpperByte(cp, pc)) {
      in_.push_back(char(pc));
    }
  }
}

void FdLine::Drop() {
  closed_ = true;
  out_.clear();
}

size_t FdLine::Read(uint8_t* out, size_t n) {
  size_t k = std::min(n, Available());
  std::copy_n(in_.data() + inPos_, k, out);
  inPos_ += k;
  return k;
}

size_t FdLine::Room() {
  size_t held = out_.size() + unsent_;
  if (held >= kOutCapacity) return 0;
  size_t room = kOutCapacity - held;
  if (utf8_) return room / 3;  // a glyph takes up to three bytes (none of them FFh)
  return telnet_ ? room / 2 : room;  // every byte may go out doubled
}

size_t FdLine::Write(const uint8_t* data, size_t n) {
  if (!Carrier()) return n;  // nobody there: the bytes go nowhere
  n = std::min(n, Room());
  std::string glyphs;
  if (utf8_) {
    glyphs = StreamToUtf8(std::string_view(reinterpret_cast<const char*>(data), n));
    data = reinterpret_cast<const uint8_t*>(glyphs.data());
  }
  size_t wire = utf8_ ? glyphs.size() : n;
  if (telnet_) {
    telnet_->Send(data, wire, out_);
  } else {
    out_.append(reinterpret_cast<const char*>(data), wire);
  }
  if (out_.size() >= kOutCapacity / 2) {
    WriteOut();
    NoteUnsent();
  }
  return n;
}

void FdLine::FinishWithin(int timeoutMs) {
  if (finished_) return;
  finished_ = true;
  readWatch_.Undo();
  writeWatch_.Undo();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!closed_ && !out_.empty()) {
    WriteOut();
    if (closed_ || out_.empty()) break;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{writeFd_, POLLOUT, 0};
    poll(&p, 1, int(std::min<int64_t>(left.count(), 100)));
  }
  if (ownsFds_) {
    close(readFd_);
    if (writeFd_ != readFd_) close(writeFd_);
  }
  closed_ = true;
}

}  // namespace platform
