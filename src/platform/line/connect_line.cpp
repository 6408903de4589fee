// connect:HOST:PORT: the machine calls out over TCP and the far end is the caller.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/fd_line.h"
#include "platform/line/line_spec.h"
#include "platform/line/tcp.h"

namespace platform {

// Resolves the host and tries its addresses in turn, each connect blocking until it succeeds or
// fails; the first connected socket serves the FdLine for both reading and writing. A failure
// returns null, with error naming the setting and the cause.
std::unique_ptr<Line> OpenConnectLine(const std::string& where, const LineOptions& options,
                                      std::string& error) {
  std::string host, port;
  if (!SplitHostPort(where, "", host, port)) {
    error = "connect:" + where + " is not HOST:PORT";
    return nullptr;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port must be digits: a service name such as "telnet" makes getaddrinfo fail instead of
  // being looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "connect:" + where + ": " + gai_strerror(rc);
    return nullptr;
  }
  int fd = -1;
  std::string reason = "no address";
  // Ends at the first success. If two addresses both refuse, reason keeps only the second one's
  // failure.
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) continue;
    int rc;
    do {
      rc = connect(s, a->ai_addr, a->ai_addrlen);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
      fd = s;
    } else {
      // Read before close, which may overwrite errno.
      reason = std::strerror(errno);
      close(s);
    }
  }
  freeaddrinfo(found);
  if (fd < 0) {
    error = "connect:" + where + ": " + reason;
    return nullptr;
  }
  TuneCallerSocket(fd);
  return std::make_unique<FdLine>(fd, fd, true, options, "TCP " + host + ":" + port);
}

}  // namespace platform
