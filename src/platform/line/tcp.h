// What the TCP lines (listen and connect) share.
#pragma once
#include <sys/socket.h>

#include <string>

namespace platform {

// "127.0.0.1:2323", "[::1]:2323".
std::string AddressText(const sockaddr* address, socklen_t length);
// A caller's keys and the door's answers are small: no waiting to fill segments.
void TuneCallerSocket(int fd);

}  // namespace platform
