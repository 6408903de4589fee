// Writing to the host's descriptors.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstddef>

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

}  // namespace platform
