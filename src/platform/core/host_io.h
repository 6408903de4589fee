// Writing to the host's descriptors.
#pragma once
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace platform {

// Writes all n bytes unless the descriptor fails; false when it failed. Safe in a
// signal handler.
inline bool WriteAll(int fd, const void* data, size_t n) {
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// Writes to standard error, for the BBS's log or the terminal there. A terminal that
// does not turn LF into CR LF (the caller's, raw for the call) gets CR LF for each LF,
// so that every line starts at the left edge. Safe in a signal handler.
inline bool WriteError(const void* data, size_t n) {
  termios t;
  bool bareLineFeeds =
      tcgetattr(STDERR_FILENO, &t) == 0 && (!(t.c_oflag & OPOST) || !(t.c_oflag & ONLCR));
  if (!bareLineFeeds) return WriteAll(STDERR_FILENO, data, n);
  auto* p = static_cast<const char*>(data);
  while (n > 0) {
    auto* lf = static_cast<const char*>(std::memchr(p, '\n', n));
    size_t line = lf ? size_t(lf - p) : n;
    if (!WriteAll(STDERR_FILENO, p, line)) return false;
    if (!lf) break;
    if (!WriteAll(STDERR_FILENO, "\r\n", 2)) return false;
    p += line + 1;
    n -= line + 1;
  }
  return true;
}

}  // namespace platform
