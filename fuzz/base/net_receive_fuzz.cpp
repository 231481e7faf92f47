// Datagrams as the socket hands them to the network driver's receive: the
// first byte shapes the game (nodes, players), then each datagram is a
// sender byte (bits 0..2 the node whose address it comes from, 0 a
// stranger; bit 3 the node's address with another port; bit 4 longer than
// a packet), a length byte, a mend byte (1: the command count of the length,
// 2: a correct checksum word with the mend's top bits as flags) and its
// bytes. The driver files each one to its node or drops it, and the tic
// exchange takes what the driver filed: nothing is read past what arrived,
// and the counts and tables stay in range.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/d_net.h"
#include "base/i_net.h"
#include "fuzz_support.h"

using namespace quarn;

namespace {

const uint8_t* input = nullptr;
size_t remaining = 0;

uint32_t Checksum(const uint8_t* bytes, int32_t length) {
  uint32_t c = 0x1234567;
  for (int32_t w = 1; w < length / 4; w++) {
    const uint8_t* p = bytes + w * 4;
    c += static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
  }
  return c & NCMD_CHECKSUM;
}

int32_t FuzzReceive(int32_t, void* buffer, int32_t capacity, sysnetaddr_t& from) {
  if (remaining < 3) return SYS_NET_WOULDBLOCK;
  const uint8_t sender = input[0];
  int32_t length = input[1];
  const uint8_t mend = input[2];
  input += 3;
  remaining -= 3;
  if (static_cast<size_t>(length) > remaining) length = static_cast<int32_t>(remaining);
  // What the system reports for a datagram that did not fit is its whole
  // length; only the capacity's bytes are stored.
  const int32_t stored = length < capacity ? length : capacity;
  std::memcpy(buffer, input, static_cast<size_t>(stored));
  input += length;
  remaining -= static_cast<size_t>(length);
  uint8_t* b = static_cast<uint8_t*>(buffer);
  if ((mend & 1) != 0 && stored >= 12) b[7] = static_cast<uint8_t>((stored - 12) / 15);
  if ((mend & 2) != 0 && stored >= 4) {
    const uint32_t sum = Checksum(b, stored) | (static_cast<uint32_t>(mend & 0xF0) << 24);
    for (int32_t i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(sum >> (8 * i));
  }
  const int32_t node = sender & 7;
  from = nodeaddress[node];
  if (node == 0) from.address = 0x0A000001u + sender;
  if ((sender & 8) != 0) from.port = static_cast<uint16_t>(from.port + 1);
  if ((sender & 16) != 0) return NETPACKETSIZE + 1 + length;
  return length;
}

void ResetGame(uint8_t shape) {
  static zethcom_t block;
  block = zethcom_t();
  block.id = ZETHCOMID;
  block.numnodes = static_cast<int16_t>(2 + shape % (MAXPLAYERS - 1));
  block.numplayers = block.numnodes;
  block.ticdup = 1;
  zethcom = &block;
  netget = PacketGet;
  netsend = nullptr;
  netgame = true;
  ticdup = 1;
  maketic = shape >> 3;
  gametic = 0;
  consoleplayer = displayplayer = 0;
  loopbackpending = false;
  netstats = netstats_t();
  I_NetSocket.Receive = FuzzReceive;
  for (int32_t i = 0; i < MAXNETNODES; i++) {
    nodeaddress[i] = sysnetaddr_t();
    if (i > 0) {
      nodeaddress[i].address = 0x7F000001;
      nodeaddress[i].port = static_cast<uint16_t>(5029 + i);
    }
    nodetics[i] = 0;
    nodeactive[i] = i < block.numnodes;
    nodesendfrom[i] = 0;
    nodeneedsresend[i] = false;
    noderesendwait[i] = 0;
    nodeplayer[i] = i == 0 ? 0 : -1;
    nodelastheard[i] = -1;
  }
  for (int32_t p = 0; p < MAXPLAYERS; p++) {
    playernode[p] = 0;
    playeringame[p] = p < block.numplayers;
    for (ticcmd_t& c : playerticcmds[p]) c = ticcmd_t();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietOutput();
  if (size < 1) return 0;
  ResetGame(data[0]);
  input = data + 1;
  remaining = size - 1;
  fuzz::Guarded([] {
    while (remaining >= 3) GetPackets();
    for (int32_t i = 0; i < MAXNETNODES; i++)
      if (nodetics[i] < 0 || nodeplayer[i] >= MAXPLAYERS) __builtin_trap();
    // Only a known node's packets get past the driver.
    if (zethcom->remotenode > 0 && zethcom->remotenode >= zethcom->numnodes) __builtin_trap();
  });
  I_NetSocket = netsocketservices_t();
  zethcom = nullptr;
  netgame = false;
  netget = nullptr;
  return 0;
}
