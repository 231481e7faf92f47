// Datagrams as the network start takes them from the network driver, on
// either side of the exchange: the arbiter sending the setup packet and
// counting the players that answer, or a joining node waiting for the setup
// packet and taking over its skill, map, flags and race. The first two
// bytes set up the game (nodes, which player this node is, its own race
// values), then each datagram is a node byte, a length byte, a mend byte and
// its bytes. The mend byte may put in the command count, the version byte
// and the checksum word (with its flag bits) a real peer sends, so that the
// fuzzer reaches past the checks. Whatever arrives, the start info stays
// inside its tables, nothing is read past the packet buffer, and the
// exchange either ends (then the tic exchange goes on with the rest) or
// keeps waiting until the input runs out.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/d_event.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/m_rnd.h"
#include "fuzz_support.h"
#include "base/d_services.h"

using namespace quarn;

namespace {

const uint8_t* input = nullptr;
size_t remaining = 0;
int32_t fakeclock = 0;
int32_t emptyreads = 0;
// Which nodes have delivered a packet that carries one of the game's
// players, and the players they carried.
bool answered[MAXNETNODES];
// The start info as this node's start-up filled it in.
netstartinfo_t ownstartinfo;

// A broken rule stops the run, naming the rule.
[[noreturn]] void Fail(const char* rule) {
  std::fprintf(stderr, "netsetup: %s\n", rule);
  std::abort();
}

// The input is used up while the exchange still waits.
struct OutOfInput {};

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Checksum(const uint8_t* bytes, int32_t length) {
  uint32_t c = 0x1234567;
  for (int32_t w = 1; w < length / 4; w++) c += Le32(bytes + w * 4);
  return c & NCMD_CHECKSUM;
}

// Stands in for the socket: the next datagram of the input, from the node
// it names.
void FuzzGet() {
  zethcom->remotenode = -1;
  // Past the input nothing arrives; an exchange that still waits after a
  // few such reads waits for good.
  if (remaining < 3) {
    if (++emptyreads > 3) throw OutOfInput();
    return;
  }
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
  if ((mend & 4) != 0 && length >= 12) b[6] = static_cast<uint8_t>(NETGAMEVERSION);
  if ((mend & 2) != 0 && length >= 4) {
    const uint32_t sum = Checksum(b, length) | (static_cast<uint32_t>(mend & 0xF0) << 24);
    for (int32_t i = 0; i < 4; i++) b[i] = static_cast<uint8_t>(sum >> (8 * i));
  }
  // What a sound exchange may count: a whole packet of one of the game's
  // players, not a setup packet.
  if (length >= 12 && length == 12 + TICCMDSIZE * b[7] && Checksum(b, length) == (Le32(b) & NCMD_CHECKSUM) &&
      (Le32(b) & NCMD_SETUP) == 0 && (b[6] & 127) < zethcom->numplayers)
    answered[node] = true;
  zethcom->remotenode = static_cast<int16_t>(node);
  zethcom->datalength = static_cast<int16_t>(length);
}

// Every packet the arbiter sends is the whole setup packet.
void FuzzSend() {
  const uint8_t* b = zethcom->data;
  if (zethcom->remotenode < 1 || zethcom->remotenode >= zethcom->numnodes) Fail("sent to no node of the game");
  if (zethcom->datalength != 12) Fail("setup packet not 12 bytes");
  if ((Le32(b) & NCMD_SETUP) == 0 || (Le32(b) & NCMD_CHECKSUM) != Checksum(b, 12)) Fail("setup packet word");
  if (b[6] != NETGAMEVERSION || b[7] != 0) Fail("setup packet version or count");
}

int32_t FuzzClock() { return fakeclock++; }
void Nothing() {}
void NoWait(int32_t) {}

void ResetGame(uint8_t shape, uint8_t race) {
  static std::unique_ptr<zethcom_t> block;
  block = std::make_unique<zethcom_t>();
  // As the driver sets it up: one player per node, at most four.
  block->id = ZETHCOMID;
  block->numnodes = static_cast<int16_t>(2 + shape % (MAXPLAYERS - 1));
  block->numplayers = block->numnodes;
  block->consoleplayer = static_cast<int16_t>((shape >> 2) % block->numnodes);
  block->ticdup = 1;
  zethcom = block.get();
  netget = FuzzGet;
  netsend = FuzzSend;
  netgame = true;
  D_System.I_GetTicCount = FuzzClock;
  D_System.I_WaitMilliseconds = NoWait;
  D_System.I_PollInput = Nothing;
  D_System.I_PumpMessages = Nothing;
  eventtail = eventhead;
  emptyreads = 0;
  ticdup = 1;
  maketic = 0;
  gametic = 0;
  consoleplayer = displayplayer = block->consoleplayer;
  loopbackpending = false;
  for (int32_t i = 0; i < MAXNETNODES; i++) {
    nodetics[i] = 0;
    nodeactive[i] = false;
    nodesendfrom[i] = 0;
    nodeneedsresend[i] = false;
    noderesendwait[i] = 0;
    nodeplayer[i] = i == 0 ? consoleplayer : -1;
    answered[i] = false;
  }
  for (int32_t p = 0; p < MAXPLAYERS; p++) {
    playernode[p] = 0;
    playeringame[p] = false;
    for (ticcmd_t& c : playerticcmds[p]) c = ticcmd_t();
  }
  // This node's own values, as start-up fills them in.
  netstartinfo = netstartinfo_t();
  netstartinfo.startskill = race & 3;
  netstartinfo.deathmatch = (race >> 2) & 1;
  netstartinfo.racelaps = race >> 4;
  netstartinfo.racecarclass = (race >> 2) & 3;
  netstartinfo.racemode = race & 3;
  netstartinfo.racecar = race % 41 - 1;
  netstartinfo.floorsplash = (race & 0x80) != 0;
  ownstartinfo = netstartinfo;
}

bool Same(const netstartinfo_t& a, const netstartinfo_t& b) {
  return a.startskill == b.startskill && a.startepisode == b.startepisode && a.startmap == b.startmap &&
         a.deathmatch == b.deathmatch && a.nomonsters == b.nomonsters && a.respawnparm == b.respawnparm &&
         a.allowplayerjumps == b.allowplayerjumps && a.spawnrandommonsters == b.spawnrandommonsters &&
         a.floorsplash == b.floorsplash && a.autostart == b.autostart && a.racevalues == b.racevalues &&
         a.racelaps == b.racelaps && a.racecarclass == b.racecarclass && a.racemode == b.racemode &&
         a.racerndstep == b.racerndstep && a.racecar == b.racecar;
}

bool Within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// A joining node's start info holds only what the setup packet's fields can
// carry.
void CheckJoinedStartInfo() {
  const netstartinfo_t& s = netstartinfo;
  if (!s.autostart) Fail("network start without autostart");
  if (!Within(s.startskill, 0, 15) || !Within(s.deathmatch, 0, 3) || !Within(s.startmap, 0, 63) ||
      !Within(s.startepisode, 0, 3))
    Fail("start values outside their fields");
  if (!s.racevalues) return;
  if (!Within(s.racelaps, 2, 10) || !Within(s.racecarclass, 0, 2) || !Within(s.racemode, 0, 2) ||
      !Within(s.racerndstep, 0, 255) || !Within(s.racecar, -1, 39) || sysrndstep != s.racerndstep)
    Fail("race values outside their tables");
}

// Each node carries one player of the game, and no two nodes the same.
void CheckNodePlayers() {
  for (int32_t i = 0; i < MAXNETNODES; i++) {
    if (!Within(nodeplayer[i], -1, zethcom->numplayers - 1)) Fail("node carries no player of the game");
    for (int32_t j = i + 1; j < MAXNETNODES; j++)
      if (nodeplayer[i] >= 0 && nodeplayer[i] == nodeplayer[j]) Fail("two nodes carry one player");
  }
  for (int32_t i = 0; i < MAXNETNODES; i++)
    if (nodetics[i] < 0) Fail("node tics below zero");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietOutput();
  if (size < 2) return 0;
  ResetGame(data[0], data[1]);
  input = data + 2;
  remaining = size - 2;
  const bool arbiter = consoleplayer == 0;
  fuzz::Guarded([arbiter] {
    try {
      D_ArbitrateNetStart();
    } catch (const OutOfInput&) {
      return;  // still waiting: a sound end of this input
    }
    if (arbiter) {
      // The arbiter keeps its own start and sends its race with the random
      // step its own level loads use; it starts only when every other node
      // has answered.
      netstartinfo_t own = ownstartinfo;
      own.autostart = own.racevalues = true;
      own.racerndstep = netstartinfo.racerndstep;
      if (!Same(own, netstartinfo) || sysrndstep != own.racerndstep) Fail("arbiter changed its start");
      for (int32_t i = 1; i < zethcom->numnodes; i++)
        if (!answered[i]) Fail("arbiter started before every node answered");
    } else {
      CheckJoinedStartInfo();
    }
    CheckNodePlayers();
    // The game goes on as the network start leaves it, with the rest of the
    // datagrams taken as tic packets.
    for (int32_t p = 0; p < zethcom->numplayers; p++) playeringame[p] = true;
    for (int32_t i = 0; i < zethcom->numnodes; i++) nodeactive[i] = true;
    try {
      while (remaining >= 3) GetPackets();
    } catch (const OutOfInput&) {
    }
    CheckNodePlayers();
  });
  zethcom = nullptr;
  netgame = false;
  netget = nullptr;
  netsend = nullptr;
  D_System.I_GetTicCount = d_systemservices_t{}.I_GetTicCount;
  D_System.I_WaitMilliseconds = d_systemservices_t{}.I_WaitMilliseconds;
  D_System.I_PollInput = d_systemservices_t{}.I_PollInput;
  D_System.I_PumpMessages = d_systemservices_t{}.I_PumpMessages;
  return 0;
}
