// Datagrams as the tic exchange takes them from the network driver: the
// first two bytes set up the game (nodes, players, the tic counter), then
// each datagram is a node byte, a length byte, a mend byte and its bytes.
// The mend byte may put in the command count and checksum word a real peer
// sends, so that the fuzzer reaches past the checks. Whatever arrives, the
// received commands stay inside their tables and nothing is read past the
// packet buffer.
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

// Stands in for the socket: the next datagram of the input, from the node
// it names.
void FuzzGet() {
  zethcom->remotenode = -1;
  if (remaining < 3) return;
  const int32_t node = 1 + input[0] % (MAXNETNODES - 1);
  int32_t length = input[1] % (NETPACKETSIZE + 1);
  const uint8_t mend = input[2];
  input += 3;
  remaining -= 3;
  if (static_cast<size_t>(length) > remaining) length = static_cast<int32_t>(remaining);
  std::memcpy(zethcom->data, input, static_cast<size_t>(length));
  input += length;
  remaining -= static_cast<size_t>(length);
  if (node >= zethcom->numnodes) return;  // from no node of the game: dropped
  uint8_t* b = zethcom->data;
  if ((mend & 1) != 0 && length >= 12) b[7] = static_cast<uint8_t>((length - 12) / 15);
  if ((mend & 2) != 0 && length >= 4) {
    const uint32_t sum = Checksum(b, length) | (static_cast<uint32_t>(mend & 0xF0) << 24);
    for (int32_t i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(sum >> (8 * i));
  }
  zethcom->remotenode = static_cast<int16_t>(node);
  zethcom->datalength = static_cast<int16_t>(length);
}

void ResetGame(uint8_t shape, uint8_t tic) {
  static zethcom_t block;
  block = zethcom_t();
  block.id = ZETHCOMID;
  block.numnodes = static_cast<int16_t>(2 + shape % (MAXNETNODES - 1));
  block.numplayers = static_cast<int16_t>(1 + (shape >> 4) % MAXPLAYERS);
  block.ticdup = 1;
  zethcom = &block;
  netget = FuzzGet;
  netsend = nullptr;
  netgame = true;
  ticdup = 1;
  maketic = tic;
  gametic = 0;
  consoleplayer = displayplayer = 0;
  loopbackpending = false;
  for (int32_t i = 0; i < MAXNETNODES; i++) {
    nodetics[i] = 0;
    nodeactive[i] = i < block.numnodes;
    nodesendfrom[i] = 0;
    nodeneedsresend[i] = false;
    noderesendwait[i] = 0;
    nodeplayer[i] = i == 0 ? 0 : -1;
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
  if (size < 2) return 0;
  ResetGame(data[0], data[1]);
  input = data + 2;
  remaining = size - 2;
  fuzz::Guarded([] {
    // Each pass takes what the driver has; a pass ends when it has none.
    while (remaining >= 3) GetPackets();
    for (int32_t i = 0; i < MAXNETNODES; i++)
      if (nodetics[i] < 0) __builtin_trap();
  });
  zethcom = nullptr;
  netgame = false;
  netget = nullptr;
  return 0;
}
