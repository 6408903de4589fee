/*
 * Formats socket addresses for messages and turns off the delay TCP puts on small writes.
 */
#include "platform/line/tcp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

namespace platform {

std::string AddressText(const sockaddr* address, socklen_t) {
  // An address of neither family comes back as this question mark.
  char text[INET6_ADDRSTRLEN] = "?";
  if (address->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(address);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  }
  if (address->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    // The brackets keep the port apart from the address's own colons, in the form SplitHostPort
    // reads.
    std::string s = "[";
    s += text;
    s += "]:";
    s += std::to_string(ntohs(in6->sin6_port));
    return s;
  }
  return text;
}

void TuneCallerSocket(int fd) {
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace platform
