// listen:[ADDR:]PORT: one caller over TCP. The machine waits for the caller before the
// program starts, and the listening socket is closed once the caller is in.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"
#include "platform/line/tcp.h"

namespace platform {

std::unique_ptr<Line> OpenListenLine(const std::string& where, const LineOptions& options,
                                     std::string& error) {
  std::string host, port;
  if (!SplitHostPort(where, "127.0.0.1", host, port)) {
    error = "listen:" + where + " is not [ADDR:]PORT";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "listen:" + where + ": " + gai_strerror(rc);
    return nullptr;
  }
  int listener = -1;
  std::string reason = "no address";
  for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    int on = 1;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s, a->ai_addr, a->ai_addrlen) == 0 && listen(s, 1) == 0) {
      listener = s;
    } else {
      reason = std::strerror(errno);
      close(s);
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    error = "listen:" + where + ": " + reason;
    return nullptr;
  }
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  std::fprintf(stderr, "Waiting for a caller on %s\n",
               AddressText(reinterpret_cast<sockaddr*>(&bound), length).c_str());
  std::fflush(stderr);

  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  int caller;
  do {
    caller = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
  } while (caller < 0 && errno == EINTR);
  int acceptError = errno;
  close(listener);  // one caller
  if (caller < 0) {
    error = "listen:" + where + ": " + std::strerror(acceptError);
    return nullptr;
  }
  TuneCallerSocket(caller);
  std::string from = AddressText(reinterpret_cast<sockaddr*>(&peer), peerLength);
  std::fprintf(stderr, "Caller connected from %s\n", from.c_str());
  return std::make_unique<FdLine>(caller, caller, true, options, "TCP caller " + from);
}

}  // namespace platform
