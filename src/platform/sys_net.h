#pragma once
// IPv4 datagram sockets for the network driver. Sockets are plain numbers
// (-1 for none); addresses and ports are in host byte order here and turned
// into network order only at the system call.
#include <cstdint>
#include <string>

namespace quarn {

// One IPv4 endpoint.
struct sysnetaddr_t {
  uint32_t address = 0;  // 127.0.0.1 is 0x7F000001
  uint16_t port = 0;
};

inline bool operator==(const sysnetaddr_t& a, const sysnetaddr_t& b) {
  return a.address == b.address && a.port == b.port;
}

// Results of Sys_UDPReceive besides a byte count.
constexpr int32_t SYS_NET_WOULDBLOCK = -1;  // nothing waiting
constexpr int32_t SYS_NET_ERROR = -2;       // any other failure

// A new IPv4 UDP socket; -1 on failure (Sys_NetLastError tells why).
int32_t Sys_UDPSocket();
// Binds to any local address and the port (0: the system picks one).
bool Sys_BindSocket(int32_t socket, uint16_t port);
bool Sys_SetSocketNonBlocking(int32_t socket);
// The local port a socket is bound to; 0 when unknown.
uint16_t Sys_SocketPort(int32_t socket);
void Sys_CloseSocket(int32_t socket);

// Sends one datagram; the bytes sent, SYS_NET_WOULDBLOCK when the send
// queue is full, or SYS_NET_ERROR.
int32_t Sys_UDPSend(int32_t socket, const void* data, int32_t length, const sysnetaddr_t& to);
// Takes one datagram of at most capacity bytes. Returns its whole length
// (which is more than capacity for a datagram that did not fit: only the
// first capacity bytes are stored, and the rest is gone), or
// SYS_NET_WOULDBLOCK, or SYS_NET_ERROR. from is the sender.
int32_t Sys_UDPReceive(int32_t socket, void* buffer, int32_t capacity, sysnetaddr_t& from);

// The system's code of the last failed socket call.
int32_t Sys_NetLastError();

// A dotted IPv4 address ("127.0.0.1"); false when the text is not one.
bool Sys_ParseIPv4(const std::string& text, uint32_t& address);
// The first IPv4 address of a host name; false when the name is unknown.
bool Sys_LookUpHost(const std::string& name, uint32_t& address);
// Dotted form of an address.
std::string Sys_IPv4Text(uint32_t address);

}  // namespace quarn
