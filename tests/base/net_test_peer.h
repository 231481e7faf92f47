#pragma once
// A node under test and a hand-played peer on 127.0.0.1: the node runs the
// tic exchange in this process, the peer is a socket of the test that sends
// crafted datagrams from the address and port the node knows it by.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/d_event.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "platform/sys_net.h"
#include "platform/sys_time.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn::test {

constexpr uint32_t LOOPBACK = 0x7F000001;

// A UDP socket bound to a free port of this machine.
struct TTestSocket {
  int32_t fd = -1;
  uint16_t port = 0;
  TTestSocket() {
    fd = Sys_UDPSocket();
    Sys_BindSocket(fd, 0);
    Sys_SetSocketNonBlocking(fd);
    port = Sys_SocketPort(fd);
  }
  ~TTestSocket() { Sys_CloseSocket(fd); }
  void SendTo(uint16_t to, const uint8_t* bytes, int32_t length) const {
    sysnetaddr_t a;
    a.address = LOOPBACK;
    a.port = to;
    ASSERT_EQ(Sys_UDPSend(fd, bytes, length, a), length);
  }
  // Waits up to a second for one datagram.
  int32_t Receive(uint8_t* bytes, int32_t capacity) const {
    sysnetaddr_t from;
    for (int32_t i = 0; i < 1000; i++) {
      const int32_t n = Sys_UDPReceive(fd, bytes, capacity, from);
      if (n != SYS_NET_WOULDBLOCK) return n;
      Sys_SleepMilliseconds(1);
    }
    return SYS_NET_WOULDBLOCK;
  }
  void Drain() const {
    uint8_t bytes[512];
    sysnetaddr_t from;
    while (Sys_UDPReceive(fd, bytes, sizeof(bytes), from) >= 0) {
    }
  }
};

// A port that was free a moment ago.
inline uint16_t FreePort() {
  TTestSocket s;
  return s.port;
}

// Wire bytes of a packet with a correct checksum word, flags added.
inline std::vector<uint8_t> PacketBytes(const netpacket_t& packet, uint32_t flags) {
  std::vector<uint8_t> bytes(NETPACKETSIZE);
  netpacket_t p = packet;
  p.checksum = 0;
  D_WritePacket(p, bytes.data());
  const int32_t length = 12 + 15 * p.numtics;
  uint32_t sum = 0x1234567;
  for (int32_t w = 1; w < length / 4; w++)
    sum += static_cast<uint32_t>(bytes[w * 4]) | (static_cast<uint32_t>(bytes[w * 4 + 1]) << 8) |
           (static_cast<uint32_t>(bytes[w * 4 + 2]) << 16) |
           (static_cast<uint32_t>(bytes[w * 4 + 3]) << 24);
  p.checksum = (sum & NCMD_CHECKSUM) | flags;
  D_WritePacket(p, bytes.data());
  bytes.resize(length);
  return bytes;
}

// A command that tells its player and tic apart from every other.
inline ticcmd_t PeerCmd(int32_t player, int32_t tic) {
  ticcmd_t c;
  c.forwardmove = static_cast<int8_t>(tic & 0x7F);
  c.sidemove = static_cast<int8_t>(player + 1);
  c.angleturn = static_cast<int16_t>(tic * 3 + 1);
  return c;
}

inline netpacket_t TicPacket(int32_t player, int32_t start, int32_t numtics) {
  netpacket_t p;
  p.player = static_cast<uint8_t>(player);
  p.starttic = static_cast<uint8_t>(start & 0xFF);
  p.numtics = static_cast<uint8_t>(numtics);
  for (int32_t i = 0; i < numtics && i < BACKUPTICS; i++) p.cmds[i] = PeerCmd(player, start + i);
  return p;
}

// Clears the state of the exchange and the runner between games in one
// process.
inline void ResetNetState() {
  netgame = false;
  ticdup = 1;
  maketic = gametic = 0;
  lastnettime = ticstoskip = lastnodetic0 = runnerpass = lastentertic = 0;
  loopbackpending = clearlayer = interpolating = false;
  for (bool& b : behindhistory) b = false;
  for (auto& row : playerticcmds)
    for (ticcmd_t& c : row) c = ticcmd_t();
  for (ticcmd_t& c : localticcmds) c = ticcmd_t();
  for (int32_t& n : playernode) n = 0;
  for (bool& b : playeringame) b = false;
  eventhead = eventtail = 0;
  netstartinfo = netstartinfo_t();
}

// The node under test is player 1 (the arbiter) of two and the peer plays
// player 2, or the other way round. The fake clock moves on by one tic at every reading, so the
// network start does not wait.
class TPeerGame {
 public:
  TTestSocket peer;
  TTestSocket stranger;  // same host, another port
  uint16_t nodeport = 0;

  static inline TPeerGame* current = nullptr;
  static inline int32_t clock = 0;
  static int32_t Clock() { return clock++; }
  // With the node as player 2 the peer is the arbiter and sends this.
  netpacket_t setup;
  uint32_t setupflags = NCMD_SETUP;
  int32_t nodeplayernumber = 1;

  static void PumpMessages() {
    if (current->nodeplayernumber == 1) {
      // The peer answers the setup packets with an empty tic packet.
      const std::vector<uint8_t> b = PacketBytes(TicPacket(1, 0, 0), 0);
      current->peer.SendTo(current->nodeport, b.data(), static_cast<int32_t>(b.size()));
    } else {
      const std::vector<uint8_t> b = PacketBytes(current->setup, current->setupflags);
      current->peer.SendTo(current->nodeport, b.data(), static_cast<int32_t>(b.size()));
    }
  }

  TPeerGame() { setup.player = NETGAMEVERSION; }

  void Start(std::vector<std::string> extra = {}, int32_t player = 1) {
    ResetNetState();
    current = this;
    nodeplayernumber = player;
    clock = 0;
    D_System.I_GetTicCount = Clock;
    D_System.I_PumpMessages = PumpMessages;
    nodeport = FreePort();
    std::vector<std::string> argv = {"glquarn", "-port", std::to_string(nodeport), "-net",
                                     std::to_string(player), ".127.0.0.1", ":" + std::to_string(peer.port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    D_CheckNetGame(argv);
    D_System.I_PumpMessages = DefaultServices<d_systemservices_t>().I_PumpMessages;
    peer.Drain();
    // Whatever the peer sent during the start is read and dropped here.
    GetPackets();
  }

  void Stop() {
    I_ShutDownNetwork();
    D_System.I_GetTicCount = DefaultServices<d_systemservices_t>().I_GetTicCount;
    current = nullptr;
  }

  // Sends the datagram from the socket, then an empty marker packet from
  // the peer, and reads packets until the marker has been taken.
  void Deliver(const TTestSocket& from, const std::vector<uint8_t>& bytes) {
    from.SendTo(nodeport, bytes.data(), static_cast<int32_t>(bytes.size()));
    netpacket_t marker = TicPacket(nodeplayernumber == 1 ? 1 : 0, nodetics[1], 0);
    marker.flags = 0x4D41524B;
    const std::vector<uint8_t> m = PacketBytes(marker, 0);
    peer.SendTo(nodeport, m.data(), static_cast<int32_t>(m.size()));
    for (int32_t i = 0; i < 1000; i++) {
      netbuffer.flags = 0;
      GetPackets();
      if (netbuffer.flags == 0x4D41524B) return;
      Sys_SleepMilliseconds(1);
    }
    ADD_FAILURE() << "the marker packet never arrived";
  }
};

}  // namespace quarn::test
