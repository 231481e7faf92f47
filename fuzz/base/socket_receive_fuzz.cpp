// Datagrams of any bytes arriving at the network driver's real socket over
// the loopback: each datagram of the input is a flags byte (bit 0: sent
// from a stranger's socket, not the game's peer) and a length byte (up to
// 255, more than a packet holds) followed by its bytes. The driver takes
// one packet per get: only from the peer's address and port, never more
// than the packet buffer holds, and it never waits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/i_net.h"
#include "base/i_system.h"
#include "fuzz_support.h"
#include "platform/sys_net.h"

using namespace quarn;

namespace {

constexpr uint32_t LOOPBACK = 0x7F000001;
int32_t peer = -1;
int32_t stranger = -1;
sysnetaddr_t game;

int32_t BoundSocket() {
  const int32_t s = Sys_UDPSocket();
  if (s < 0 || !Sys_BindSocket(s, 0) || !Sys_SetSocketNonBlocking(s)) std::abort();
  return s;
}

// The driver of player 1 with the peer as node 1, on a free port.
void StartOnce() {
  if (peer >= 0) return;
  fuzz::QuietOutput();
  peer = BoundSocket();
  stranger = BoundSocket();
  const std::string peerport = std::to_string(Sys_SocketPort(peer));
  for (int32_t attempt = 0; attempt < 20; attempt++) {
    const int32_t probe = BoundSocket();
    const uint16_t port = Sys_SocketPort(probe);
    Sys_CloseSocket(probe);
    try {
      I_InitNetwork({"glquarn", "-port", std::to_string(port), "-net", "1", ".127.0.0.1", ":" + peerport});
      game = {LOOPBACK, port};
      return;
    } catch (const TFatalError&) {
    }
  }
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartOnce();
  int32_t sent = 0;
  size_t at = 0;
  while (at + 2 <= size && sent < 16) {
    const bool fromstranger = (data[at] & 1) != 0;
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    Sys_UDPSend(fromstranger ? stranger : peer, data + at, static_cast<int32_t>(length), game);
    at += length;
    sent++;
  }
  zethcom->command = CMD_GET;
  for (int32_t get = 0; get <= sent + 1; get++) {
    I_NetCmd();
    if (zethcom->remotenode == -1) continue;
    if (zethcom->remotenode != 1) __builtin_trap();
    if (zethcom->datalength < 0 || zethcom->datalength > NETPACKETSIZE) __builtin_trap();
  }
  // Nothing left for the next input.
  uint8_t buffer[512];
  sysnetaddr_t from;
  for (int32_t i = 0; i < 64 && Sys_UDPReceive(receivesocket, buffer, sizeof(buffer), from) != SYS_NET_WOULDBLOCK; i++) {
  }
  return 0;
}
