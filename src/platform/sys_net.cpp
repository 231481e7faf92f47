/*
 * Wraps the system's IPv4 datagram calls so that callers deal only in plain socket numbers and
 * host byte order. A socket is opened, bound, made non-blocking if wanted, and then used to send
 * and receive. ToSockAddr converts the endpoint for binding and sending, and the receive converts
 * the sender back. Failures of these calls leave errno in one per-thread variable that
 * Sys_NetLastError reads. The address text and host name helpers need no socket.
 */
#include "platform/sys_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarn {

namespace {

// Each thread has its own copy, so a failure elsewhere cannot overwrite it. Success does not clear
// it, so it is meaningful only right after a reported failure.
thread_local int32_t lasterror = 0;

sockaddr_in ToSockAddr(const sysnetaddr_t& a) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_port = htons(a.port);
  sa.sin_addr.s_addr = htonl(a.address);
  return sa;
}

}  // namespace

int32_t Sys_UDPSocket() {
  // Close-on-exec keeps a child program from inheriting the socket and holding its port after this
  // process has closed it.
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) lasterror = errno;
  return fd < 0 ? -1 : fd;
}

bool Sys_BindSocket(int32_t socket, uint16_t port) {
  sysnetaddr_t any;
  any.address = INADDR_ANY;
  any.port = port;
  const sockaddr_in sa = ToSockAddr(any);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof(sa)) != 0) {
    lasterror = errno;
    return false;
  }
  return true;
}

bool Sys_SetSocketNonBlocking(int32_t socket) {
  // F_SETFL replaces the whole flag set, so the present flags are read first and kept.
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) {
    lasterror = errno;
    return false;
  }
  return true;
}

uint16_t Sys_SocketPort(int32_t socket) {
  sockaddr_in sa;
  socklen_t len = sizeof(sa);
  // A socket that was never bound also reports port 0, the same answer as a failure.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void Sys_CloseSocket(int32_t socket) {
  if (socket >= 0) close(socket);
}

int32_t Sys_UDPSend(int32_t socket, const void* data, int32_t length, const sysnetaddr_t& to) {
  const sockaddr_in sa = ToSockAddr(to);
  for (;;) {
    const ssize_t n = sendto(socket, data, static_cast<size_t>(length), 0,
                             reinterpret_cast<const sockaddr*>(&sa), sizeof(sa));
    if (n >= 0) return static_cast<int32_t>(n);
    if (errno == EINTR) continue;
    lasterror = errno;
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS ? SYS_NET_WOULDBLOCK
                                                                       : SYS_NET_ERROR;
  }
}

int32_t Sys_UDPReceive(int32_t socket, void* buffer, int32_t capacity, sysnetaddr_t& from) {
  sockaddr_in sa;
  for (;;) {
    // The call overwrites len with the sender address's size, so it is set again for each retry.
    socklen_t len = sizeof(sa);
    // MSG_TRUNC makes the call report the datagram's real length, so an
    // oversize one is seen as such instead of arriving cut.
    const ssize_t n = recvfrom(socket, buffer, static_cast<size_t>(capacity), MSG_TRUNC,
                               reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      from.address = sa.sin_family == AF_INET ? ntohl(sa.sin_addr.s_addr) : 0;
      from.port = sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
      return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n);
    }
    if (errno == EINTR) continue;
    lasterror = errno;
    return errno == EAGAIN || errno == EWOULDBLOCK ? SYS_NET_WOULDBLOCK : SYS_NET_ERROR;
  }
}

int32_t Sys_NetLastError() { return lasterror; }

bool Sys_ParseIPv4(const std::string& text, uint32_t& address) {
  // inet_pton takes exactly the four dotted decimal numbers.
  in_addr a;
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  address = ntohl(a.s_addr);
  return true;
}

bool Sys_LookUpHost(const std::string& name, uint32_t& address) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  // Limiting the family and socket type keeps the list to IPv4, with no repeat of an address for
  // each socket type.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
  bool found = false;
  for (addrinfo* p = list; p != nullptr; p = p->ai_next) {
    if (p->ai_family == AF_INET && p->ai_addrlen >= sizeof(sockaddr_in)) {
      address = ntohl(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
      found = true;
      // Leaves by break, not return, because the list must still be freed.
      break;
    }
  }
  freeaddrinfo(list);
  return found;
}

std::string Sys_IPv4Text(uint32_t address) {
  // For 0x7F000001 the four shifts give 127, 0, 0 and 1.
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

}  // namespace quarn
