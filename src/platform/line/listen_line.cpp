// listen:[ADDR:]PORT: one caller over TCP. The port is bound with the settings; the
// caller is taken when the door takes the call (AnsweringLine), and the listening
// socket is closed once the caller is in.
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/line/answering_line.h"
#include "platform/line/line_spec.h"
#include "platform/line/tcp.h"

namespace platform {

namespace {

// Holds the listening socket until a caller is taken, accepting fails for good or the object is
// destroyed. Once TryAnswer has closed it, listener_ is -1.
class ListenLine : public AnsweringLine {
 public:
  ListenLine(Machine& m, int listener, std::string where, std::string address,
             LineOptions options)
      : AnsweringLine(m, address),
        listener_(listener),
        where_(std::move(where)),
        options_(options) {}
  ~ListenLine() override {
    if (listener_ >= 0) close(listener_);
  }

 protected:
  std::unique_ptr<FdLine> TryAnswer(std::string& error) override {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    // The listener is non-blocking, so with nobody waiting this fails with EAGAIN instead of
    // stalling the machine. On Linux the caller's socket does not inherit that; FdLine passes
    // MSG_DONTWAIT on each send and receive.
    int caller = accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerLength,
                         SOCK_CLOEXEC);
    if (caller < 0) {
      // Null with error left untouched means no caller yet; the listener stays open for another
      // try.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
          errno == ECONNABORTED)
        return nullptr;  // nobody yet, or a caller who gave up before being taken
      // The message is built before the close below, which could change errno.
      error = "listen:" + where_ + ": " + std::strerror(errno);
    }
    // Reached with a caller and after a lasting failure alike. The -1 keeps the destructor from
    // closing the same number again, when it may belong to another descriptor.
    close(listener_);  // one caller
    listener_ = -1;
    if (caller < 0) return nullptr;
    TuneCallerSocket(caller);
    std::string from = AddressText(reinterpret_cast<sockaddr*>(&peer), peerLength);
    // The new line owns the caller's socket (the true) and closes it when it finishes.
    return std::make_unique<FdLine>(caller, caller, true, options_, "TCP caller " + from);
  }
  int WakeFd() const override { return listener_; }

 private:
  int listener_;
  std::string where_;
  LineOptions options_;
};

}  // namespace

std::unique_ptr<Line> OpenListenLine(Machine& m, const std::string& where,
                                     const LineOptions& options, std::string& error) {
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
  // The first address that can be bound and listened on ends the search.
  for (addrinfo* a = found; a && listener < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) continue;
    int on = 1;
    // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(s, a->ai_addr, a->ai_addrlen) == 0 && listen(s, 1) == 0) {
      listener = s;
    } else {
      // errno is read before close can overwrite it.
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
  // With port 0 the system picks a free port, so the address is read back from the socket to get
  // the real number.
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  return std::make_unique<ListenLine>(
      m, listener, where, AddressText(reinterpret_cast<sockaddr*>(&bound), length), options);
}

}  // namespace platform
