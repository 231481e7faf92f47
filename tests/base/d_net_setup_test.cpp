// The network start against a driver that hands over prepared datagrams:
// which answers let the arbiter start, and which setup packets a joining
// node takes.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "net_test_peer.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

using test::PacketBytes;
using test::TicPacket;

struct datagram_t {
  int32_t node;
  std::vector<uint8_t> bytes;
};

// The driver: the datagrams in order, then nothing more to wait for.
std::deque<datagram_t> pending;
int32_t setupssent = 0;
int32_t fakeclock = 0;

// The exchange still waits when every prepared datagram has been read.
struct StillWaiting {};

int32_t emptyreads = 0;

// A read past the datagrams finds nothing; the exchange has had its chance
// to end after a few of them.
void QueueGet() {
  zethcom->remotenode = -1;
  if (pending.empty()) {
    if (++emptyreads > 3) throw StillWaiting();
    return;
  }
  const datagram_t d = pending.front();
  pending.pop_front();
  std::memcpy(zethcom->data, d.bytes.data(), d.bytes.size());
  zethcom->remotenode = static_cast<int16_t>(d.node);
  zethcom->datalength = static_cast<int16_t>(d.bytes.size());
}

void CountSend() { setupssent++; }

class NetSetup : public ::testing::Test {
 protected:
  zethcom_t block;

  // A fresh exchange for the next case.
  void Reset() {
    test::ResetNetState();
    fakeclock = 0;
    setupssent = 0;
    emptyreads = 0;
    D_System.I_GetTicCount = [] { return fakeclock++; };
    D_System.I_WaitMilliseconds = [](int32_t) {};
    D_System.I_PollInput = [] {};
    D_System.I_PumpMessages = [] {};
    D_System.I_StartupShowNetMessage = [](const std::string&) {};
    netget = QueueGet;
    netsend = CountSend;
    netgame = true;
  }

  void SetUp() override { Reset(); }

  TServiceScope<d_systemservices_t> d_system_{D_System};
  void TearDown() override {
    pending.clear();
    zethcom = nullptr;
    netgame = false;
    netget = netsend = nullptr;
    for (int32_t& p : nodeplayer) p = -1;
  }

  // A game of that many nodes, one player each, this node playing player.
  void Game(int32_t nodes, int32_t player) {
    block = zethcom_t();
    block.id = ZETHCOMID;
    block.numnodes = block.numplayers = static_cast<int16_t>(nodes);
    block.consoleplayer = static_cast<int16_t>(player);
    block.ticdup = 1;
    zethcom = &block;
    consoleplayer = displayplayer = player;
    for (int32_t i = 0; i < MAXNETNODES; i++) nodeplayer[i] = i == 0 ? player : -1;
  }

  // True when the exchange ended before the datagrams ran out.
  bool Started(const std::vector<datagram_t>& datagrams) {
    pending.assign(datagrams.begin(), datagrams.end());
    try {
      D_ArbitrateNetStart();
    } catch (const StillWaiting&) {
      return false;
    }
    return true;
  }
};

std::vector<uint8_t> Answer(int32_t player, uint32_t flags = 0) {
  return PacketBytes(TicPacket(player, 0, 1), flags);
}

std::vector<uint8_t> SetupPacket(uint8_t version, uint32_t flags) {
  netpacket_t p;
  p.retransmitfrom = 0x14;
  p.starttic = 0x49;
  p.player = version;
  p.flags = flags;
  return PacketBytes(p, NCMD_SETUP);
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes) {
  bytes[9] ^= 0x40;
  return bytes;
}

TEST_F(NetSetup, TheArbiterStartsOnlyWhenEveryNodeHasAnsweredWithItsOwnPlayer) {
  struct Case {
    const char* name;
    int32_t nodes;
    std::vector<datagram_t> datagrams;
    bool started;
  };
  const Case cases[] = {
      {"each node its player", 3, {{1, Answer(1)}, {2, Answer(2)}}, true},
      {"players on other nodes than their numbers", 4, {{3, Answer(1)}, {1, Answer(2)}, {2, Answer(3)}}, true},
      {"an exit packet still answers", 2, {{1, Answer(1, NCMD_EXIT)}}, true},
      {"one node answers for two players", 3, {{1, Answer(1)}, {1, Answer(2)}}, false},
      {"two nodes carry one player", 3, {{1, Answer(2)}, {2, Answer(2)}}, false},
      {"a setup packet's version byte read as a player", 2, {{1, SetupPacket(0x81, 0)}}, false},
      {"a setup packet among the answers", 3, {{1, Answer(1)}, {2, SetupPacket(0x82, 0)}}, false},
      {"the arbiter's own player", 2, {{1, Answer(0)}}, false},
      {"a player of no game", 3, {{1, Answer(1)}, {2, Answer(3)}, {2, Answer(5)}}, false},
      {"a damaged answer", 2, {{1, Damaged(Answer(1))}}, false},
      {"an answer cut short", 2, {{1, Cut(Answer(1), 20)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Game(c.nodes, 0);
    EXPECT_EQ(Started(c.datagrams), c.started);
    // Every round sends the setup packet to each other node (node 0 takes
    // its own from the loop-back).
    EXPECT_GT(setupssent, 0);
    EXPECT_EQ(setupssent % (c.nodes - 1), 0);
  }
}

TEST_F(NetSetup, AJoiningNodeTakesOnlyAWholeSetupPacket) {
  struct Case {
    const char* name;
    std::vector<datagram_t> datagrams;
    bool started;
  };
  const uint32_t race = (5u << 3) | (1u << 7) | (2u << 9) | (77u << 11) | (12u << 19);
  const Case cases[] = {
      {"a setup packet after a tic packet", {{1, Answer(0)}, {1, SetupPacket(NETGAMEVERSION, race | 3)}}, true},
      {"a tic packet only", {{1, Answer(0)}}, false},
      {"a damaged setup packet", {{1, Damaged(SetupPacket(NETGAMEVERSION, race))}}, false},
      {"a setup packet cut short", {{1, Cut(SetupPacket(NETGAMEVERSION, race), 11)}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Game(2, 1);
    EXPECT_EQ(Started(c.datagrams), c.started);
    EXPECT_EQ(setupssent, 0);
    if (c.started) {
      EXPECT_EQ(netstartinfo.startskill, 4);
      EXPECT_TRUE(netstartinfo.respawnparm);
      EXPECT_EQ(netstartinfo.startepisode, 1);
      EXPECT_EQ(netstartinfo.startmap, 9);
      EXPECT_TRUE(netstartinfo.allowplayerjumps);
      EXPECT_TRUE(netstartinfo.spawnrandommonsters);
      EXPECT_EQ(netstartinfo.racelaps, 5);
      EXPECT_EQ(netstartinfo.racecar, 11);
    }
  }
}

}  // namespace
}  // namespace quarn
