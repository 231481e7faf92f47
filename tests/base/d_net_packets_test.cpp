// Datagrams crafted by hand and sent to a running node over 127.0.0.1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/d_net.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "net_test_peer.h"
#include "support/test_support.h"
#include "base/d_services.h"
#include "support/service_scope.h"

namespace quarn {
namespace {

using test::PacketBytes;
using test::PeerCmd;
using test::TicPacket;
using test::TPeerGame;

// The message hook is given a plain function, which has no object to store into, so the text is
// kept in a global. The table test clears it before each case; otherwise a message from one case
// would count for the next.
std::string lastmessage;
void KeepMessage(const std::string& text) { lastmessage = text; }

// A snapshot of what this node believes about its peer. A dropped packet leaves it as it was after
// the first five tics: 5, true, true, false, 0.
struct Outcome {
  int32_t nodetics1;      // tics received from the peer
  bool active1;           // the peer's node still in the game
  bool ingame1;           // the peer's player still in the game
  bool needsresend1;
  int32_t sendfrom1;      // the first tic of the next packet to the peer
};

// Index 1 serves both as the peer's node and as its player. That holds while the peer is player 1,
// not in games where it is the arbiter and plays as player 0.
Outcome Observe() {
  return {nodetics[1], nodeactive[1], playeringame[1], nodeneedsresend[1], nodesendfrom[1]};
}

// Each case starts a new game, lets the peer deliver tics 0..4, sends its own packet and compares
// the state afterwards. Most cases expect nodetics to stay at 5, which means the packet had no
// effect. A case that is accepted raises it or changes one of the other fields.
TEST(NetPackets, CraftedDatagramsHaveTheirEffectOrAreDropped) {
  TServiceScope<d_gameservices_t> d_game_scope(D_Game);
  D_Game.P_SetConsolePlayerMessage = KeepMessage;
  struct Case {
    const char* name;
    // Runs after the peer has delivered tics 0..4; sends through the game.
    std::function<void(TPeerGame&)> send;
    Outcome want;
    const char* message;
  };
  // A valid packet from player 1 with n commands starting at the given tic and no control bits
  // set.
  auto good = [](int32_t start, int32_t n) { return PacketBytes(TicPacket(1, start, n), 0); };
  // With five tics held, good(3, 4) brings 3..6, of which 3 and 4 are known, so the count goes to
  // 7. good(8, 2) leaves a hole at 5..7, so nothing is taken and the resend flag is set.
  const Case cases[] = {
      {"next tics in order", [&](TPeerGame& g) { g.Deliver(g.peer, good(5, 3)); },
       {8, true, true, false, 0}, ""},
      {"bad checksum",
       [&](TPeerGame& g) {
         std::vector<uint8_t> b = good(5, 3);
         // The first four bytes are the checksum word, and one flipped bit in it is enough to have
         // the packet dropped.
         b[0] ^= 1;
         g.Deliver(g.peer, b);
       },
       {5, true, true, false, 0}, ""},
      {"damaged command under a good checksum word",
       [&](TPeerGame& g) {
         std::vector<uint8_t> b = good(5, 3);
         // This byte lies among the commands behind the header, while the checksum word stays the
         // one worked out for the undamaged packet.
         b[13] ^= 0x40;
         g.Deliver(g.peer, b);
       },
       {5, true, true, false, 0}, ""},
      {"truncated packet",
       [&](TPeerGame& g) {
         std::vector<uint8_t> b = good(5, 3);
         // The count byte still promises three commands, but the last four bytes are gone.
         b.resize(b.size() - 4);
         g.Deliver(g.peer, b);
       },
       {5, true, true, false, 0}, ""},
      {"numtics beyond the buffer",
       [&](TPeerGame& g) {
         std::vector<uint8_t> b = good(5, 12);
         // Byte 7 is the number of commands. The ring has BACKUPTICS slots, twelve, so 13 is the
         // first count that cannot fit.
         b[7] = 13;
         g.Deliver(g.peer, b);
       },
       {5, true, true, false, 0}, ""},
      {"oversize datagram",
       [&](TPeerGame& g) {
         std::vector<uint8_t> b = good(5, 12);
         // The front of the datagram is still a packet of twelve commands, so it is the padding
         // that gets it refused.
         b.resize(300, 0xAB);
         g.Deliver(g.peer, b);
       },
       {5, true, true, false, 0}, ""},
      {"player byte of 100",
       [&](TPeerGame& g) { g.Deliver(g.peer, PacketBytes(TicPacket(100, 5, 3), 0)); },
       {5, true, true, false, 0}, ""},
      {"player byte of 100 with the exit bit",
       [&](TPeerGame& g) { g.Deliver(g.peer, PacketBytes(TicPacket(100, 5, 0), NCMD_EXIT)); },
       {5, true, true, false, 0}, ""},
      {"another player than the node carries",
       [&](TPeerGame& g) { g.Deliver(g.peer, PacketBytes(TicPacket(0, 5, 3), 0)); },
       {5, true, true, false, 0}, ""},
      {"player 3 in a game of two",
       [&](TPeerGame& g) { g.Deliver(g.peer, PacketBytes(TicPacket(2, 5, 3), 0)); },
       {5, true, true, false, 0}, ""},
      {"bit 7 of the player byte is ignored",
       [&](TPeerGame& g) {
         netpacket_t p = TicPacket(1, 5, 3);
         // 0x81 is bit 7 plus player 1. With the bit masked off it is the player this node
         // expects, and the three tics are taken.
         p.player = 0x81;
         g.Deliver(g.peer, PacketBytes(p, 0));
       },
       {8, true, true, false, 0}, ""},
      {"from a port that is not the peer's",
       [&](TPeerGame& g) { g.Deliver(g.stranger, good(5, 3)); },
       {5, true, true, false, 0}, ""},
      {"exit bit from a port that is not the peer's",
       [&](TPeerGame& g) { g.Deliver(g.stranger, PacketBytes(TicPacket(1, 5, 0), NCMD_EXIT)); },
       {5, true, true, false, 0}, ""},
      {"kill bit from a port that is not the peer's",
       [&](TPeerGame& g) { g.Deliver(g.stranger, PacketBytes(TicPacket(1, 5, 0), NCMD_KILL)); },
       {5, true, true, false, 0}, ""},
      {"exit bit from the peer: the player stays until its tics have run",
       [&](TPeerGame& g) {
         g.Deliver(g.peer, PacketBytes(TicPacket(1, 5, 0), NCMD_EXIT));
         // Tics 0..4 have arrived, and a gametic of 4 means that tic 4 has yet to run. D_RunLeaves
         // must wait, or the peer's last command would be lost.
         gametic = 4;
         D_RunLeaves();
       },
       {5, true, true, false, 0}, ""},
      {"exit bit from the peer, its tics run",
       [&](TPeerGame& g) {
         g.Deliver(g.peer, PacketBytes(TicPacket(1, 5, 0), NCMD_EXIT));
         // Now all five tics have run, so the leave takes effect. The message counts players from
         // 1, so index 1 is shown as player 2.
         gametic = 5;
         D_RunLeaves();
       },
       {5, false, false, false, 0}, "Player 2 left the game"},
      {"commands out of order",
       [&](TPeerGame& g) { g.Deliver(g.peer, good(1, 2)); },
       {5, true, true, false, 0}, ""},
      {"a repeat of tics already taken, with new ones",
       [&](TPeerGame& g) { g.Deliver(g.peer, good(3, 4)); },
       {7, true, true, false, 0}, ""},
      {"missed tics ask for a resend",
       [&](TPeerGame& g) { g.Deliver(g.peer, good(8, 2)); },
       {5, true, true, true, 0}, ""},
      {"retransmit request",
       [&](TPeerGame& g) {
         // This node has made tics 0..5, so a resend from tic 2 is one it can serve, and sendfrom
         // goes back to 2.
         maketic = 6;
         netpacket_t p = TicPacket(1, 5, 0);
         p.retransmitfrom = 2;
         g.Deliver(g.peer, PacketBytes(p, NCMD_RETRANSMIT));
       },
       {5, true, true, false, 2}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lastmessage.clear();
    TPeerGame game;
    game.Start();
    game.Deliver(game.peer, good(0, 5));
    // The cases are written against exactly five received tics; without them the expected numbers
    // mean nothing.
    ASSERT_EQ(nodetics[1], 5);
    c.send(game);
    // The state is read before Stop, while the game is still up.
    const Outcome got = Observe();
    EXPECT_EQ(got.nodetics1, c.want.nodetics1);
    EXPECT_EQ(got.active1, c.want.active1);
    EXPECT_EQ(got.ingame1, c.want.ingame1);
    EXPECT_EQ(got.needsresend1, c.want.needsresend1);
    EXPECT_EQ(got.sendfrom1, c.want.sendfrom1);
    EXPECT_EQ(lastmessage, c.message);
    // The peer's commands are where its tics say, whatever came after them.
    for (int32_t tic = 0; tic < nodetics[1]; tic++)
      EXPECT_EQ(playerticcmds[1][tic % BACKUPTICS], PeerCmd(1, tic)) << "tic " << tic;
    // Slot 0 of player 0 must still hold a blank command: nothing the peer sends may write there.
    EXPECT_EQ(playerticcmds[0][0], ticcmd_t());
    game.Stop();
  }
}

// The same bit from a stranger's port is dropped in the table above; from the peer's own address
// it is fatal. The error is thrown out of Deliver, and Stop comes after the catch so that the game
// is closed whether or not it was thrown.
TEST(NetPackets, TheKillBitFromThePeerEndsTheGame) {
  TPeerGame game;
  game.Start();
  try {
    game.Deliver(game.peer, PacketBytes(TicPacket(1, 0, 0), NCMD_KILL));
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "GetPackets(): Killed by network driver");
  }
  game.Stop();
}

TEST(NetPackets, AResendRequestGoesOutAndIsAnswered) {
  TPeerGame game;
  game.Start();
  game.Deliver(game.peer, PacketBytes(TicPacket(1, 0, 3), 0));
  // Tics 3..5 lost: the packet of 6..7 sets the request.
  game.Deliver(game.peer, PacketBytes(TicPacket(1, 6, 2), 0));
  ASSERT_TRUE(nodeneedsresend[1]);
  // The next packet to the peer carries the retransmit bit and tic 3.
  TPeerGame::clock = (lastnettime + 1) * ticdup;
  // lastnettime counts in steps of ticdup clock tics, so the clock was put at the first moment
  // when a new step has begun. That gives NetUpdate a reason to send.
  NetUpdate();
  uint8_t bytes[NETPACKETSIZE];
  ASSERT_GT(game.peer.Receive(bytes, NETPACKETSIZE), 0);
  const netpacket_t sent = D_ReadPacket(bytes);
  // The control bits share a word with the checksum, so they are tested there and not in a field
  // of their own.
  EXPECT_NE(sent.checksum & NCMD_RETRANSMIT, 0u);
  // The request names the first tic missing, which is the number of tics received so far.
  EXPECT_EQ(sent.retransmitfrom, 3);
  // The peer sends 3..7 again: all five are taken and the request ends.
  game.Deliver(game.peer, PacketBytes(TicPacket(1, 3, 5), 0));
  EXPECT_EQ(nodetics[1], 8);
  EXPECT_FALSE(nodeneedsresend[1]);
  for (int32_t tic = 0; tic < 8; tic++) EXPECT_EQ(playerticcmds[1][tic % BACKUPTICS], PeerCmd(1, tic));
  game.Stop();
}

// After an honoured request the next ones are ignored until ten packets have come in, so repeated
// requests do not keep setting the sender back.
TEST(NetPackets, ARetransmitRequestIsHonouredOncePerTenPackets) {
  TPeerGame game;
  game.Start();
  // Tics 0..7 have been made, so the requests for 4, 6 and 7 are all for tics that exist. The
  // second one can then only fail because of the wait.
  maketic = 8;
  auto request = [](int32_t from) {
    netpacket_t p = TicPacket(1, 0, 0);
    // The field is one byte, so just the low eight bits of the tic travel.
    p.retransmitfrom = static_cast<uint8_t>(from);
    return PacketBytes(p, NCMD_RETRANSMIT);
  };
  game.Deliver(game.peer, request(4));
  EXPECT_EQ(nodesendfrom[1], 4);
  // The marker packets count as well: the wait runs down with every packet.
  game.Deliver(game.peer, request(6));
  EXPECT_EQ(nodesendfrom[1], 4);
  // Six deliveries lie between the two honoured requests, the refused one and these five. They
  // reach ten packets only with the markers counted.
  for (int32_t i = 0; i < 5; i++) game.Deliver(game.peer, PacketBytes(TicPacket(1, 0, 0), 0));
  game.Deliver(game.peer, request(7));
  EXPECT_EQ(nodesendfrom[1], 7);
  game.Stop();
}

// A resend can only start at a tic still kept: a request from further back
// (an old packet delivered again) is refused, and the next packet to the
// peer is a packet of at most twelve commands, not a fatal error.
TEST(NetPackets, AResendRequestFromBeyondTheKeptTicsIsRefused) {
  TPeerGame game;
  game.Start();
  // With 60 tics made and twelve kept, 48..59 can still be sent. Tic 20 is long overwritten, and
  // tic 50 is inside.
  maketic = 60;
  // Nothing is waiting to be sent again, so a refused request must leave this at 60.
  nodesendfrom[1] = 60;
  netpacket_t p = TicPacket(1, 0, 0);
  p.retransmitfrom = 20;
  game.Deliver(game.peer, PacketBytes(p, NCMD_RETRANSMIT));
  EXPECT_EQ(nodesendfrom[1], 60);
  // The refusal is counted as stale. The check is for at least one, so further stale packets do
  // not break it.
  EXPECT_GE(netstats.stale, 1);
  p.retransmitfrom = 50;
  // This is taken at once, which shows that the refused request did not start the ten-packet wait.
  game.Deliver(game.peer, PacketBytes(p, NCMD_RETRANSMIT));
  EXPECT_EQ(nodesendfrom[1], 50);
  game.Stop();
}

TEST(NetPackets, TicNumbersGoOnPastTheEightBitWrap) {
  TPeerGame game;
  game.Start();
  // Both sides are near tic 256: the low bytes wrap, the tics go on.
  maketic = 250;
  // The counters are set directly instead of playing 248 tics. A packet carries just the low byte
  // of its first tic, 248 for the first one here and 0 for the one that starts at 256, so the
  // receiver has to restore the rest from where the game stands.
  nodetics[1] = 248;
  // Six packets of four tics cover 248..271, and the third of them starts exactly at the wrap.
  for (int32_t start = 248; start < 272; start += 4) game.Deliver(game.peer, PacketBytes(TicPacket(1, start, 4), 0));
  EXPECT_EQ(nodetics[1], 272);
  // The ring keeps twelve tics, so 260..271 are the ones that can still be compared.
  for (int32_t tic = 260; tic < 272; tic++)
    EXPECT_EQ(playerticcmds[1][tic % BACKUPTICS], PeerCmd(1, tic)) << "tic " << tic;
  // A late packet of tics 250..253 (low byte 250) is out of order, not
  // tics 506..509.
  maketic = 270;
  game.Deliver(game.peer, PacketBytes(TicPacket(1, 250, 4), 0));
  EXPECT_EQ(nodetics[1], 272);
  // Read as tic 506 the packet would lie ahead of 272 and look like a gap, which would set this
  // flag.
  EXPECT_FALSE(nodeneedsresend[1]);
  game.Stop();
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(NetStart, TheSetupPacketCarriesTheArbitersGame) {
  struct Case {
    // A setup packet has no tics to number, so its two tic bytes, retransmitfrom and starttic,
    // carry the game settings instead.
    uint8_t b4, b5;
    uint32_t flags;
    netstartinfo_t want;
  };
  auto info = [](int32_t skill, int32_t episode, int32_t map, int32_t dm, bool nomonsters, bool respawn,
                 bool jumps, bool randommonsters, bool splash) {
    netstartinfo_t i;
    i.startskill = skill;
    i.startepisode = episode;
    i.startmap = map;
    i.deathmatch = dm;
    i.nomonsters = nomonsters;
    i.respawnparm = respawn;
    i.allowplayerjumps = jumps;
    i.spawnrandommonsters = randommonsters;
    i.floorsplash = splash;
    return i;
  };
  // The first byte holds skill in bits 0..3, respawn in bit 4, no monsters in bit 5 and deathmatch
  // in bits 6..7: 0x60 is skill 0, no monsters, deathmatch 1. The second holds the episode in the
  // top two bits and the map in the low six: 0x89 is episode 2, map 9. Flag bits 0, 1 and 2 are
  // jumps, random monsters and floor splash. The last case fills skill and map to their limits, 15
  // and 63.
  const Case cases[] = {
      {0x02, 0x41, 0, info(2, 1, 1, 0, false, false, false, false, false)},
      {0x14, 0x89, 1, info(4, 2, 9, 0, false, true, true, false, false)},
      {0x60, 0xC7, 6, info(0, 3, 7, 1, true, false, false, true, true)},
      {0xBF, 0x3F, 7, info(15, 0, 63, 2, true, true, true, true, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.b4));
    test::TPeerGame game;
    game.setup.retransmitfrom = c.b4;
    game.setup.starttic = c.b5;
    game.setup.flags = c.flags;
    // Started this way, this node is the second player, index 1, and takes its game from the
    // peer's setup packet.
    game.Start({}, 2);
    EXPECT_EQ(consoleplayer, 1);
    EXPECT_TRUE(netstartinfo.autostart);
    EXPECT_EQ(netstartinfo.startskill, c.want.startskill);
    EXPECT_EQ(netstartinfo.startepisode, c.want.startepisode);
    EXPECT_EQ(netstartinfo.startmap, c.want.startmap);
    EXPECT_EQ(netstartinfo.deathmatch, c.want.deathmatch);
    EXPECT_EQ(netstartinfo.nomonsters, c.want.nomonsters);
    EXPECT_EQ(netstartinfo.respawnparm, c.want.respawnparm);
    EXPECT_EQ(netstartinfo.allowplayerjumps, c.want.allowplayerjumps);
    EXPECT_EQ(netstartinfo.spawnrandommonsters, c.want.spawnrandommonsters);
    EXPECT_EQ(netstartinfo.floorsplash, c.want.floorsplash);
    game.Stop();
  }
}

TEST(NetStart, TheArbitersSetupPacketIsLaidOutByField) {
  // The arbiter's game, set by start-up before the network start.
  test::TPeerGame game;
  test::ResetNetState();
  // The settings go in after the reset and before D_CheckNetGame, which sends them to the peer.
  // That is why this test does the start by hand instead of calling Start.
  netstartinfo.startskill = 3;
  netstartinfo.startepisode = 2;
  netstartinfo.startmap = 5;
  netstartinfo.deathmatch = 2;
  netstartinfo.respawnparm = true;
  netstartinfo.floorsplash = true;
  // The hooks installed below are static functions without an object of their own, so the current
  // game and the clock are set before them.
  test::TPeerGame::current = &game;
  test::TPeerGame::clock = 0;
  D_System.I_GetTicCount = test::TPeerGame::Clock;
  D_System.I_PumpMessages = test::TPeerGame::PumpMessages;
  game.nodeport = test::FreePort();
  D_CheckNetGame({"glquarn", "-port", std::to_string(game.nodeport), "-net", "1", ".127.0.0.1",
                  ":" + std::to_string(game.peer.port)});
  uint8_t b[NETPACKETSIZE];
  // The setup packet is the bare header of 12 bytes with no commands behind it, which is also why
  // byte 7 must be 0.
  ASSERT_EQ(game.peer.Receive(b, NETPACKETSIZE), 12);
  const netpacket_t p = D_ReadPacket(b);
  EXPECT_NE(p.checksum & NCMD_SETUP, 0u);
  // Skill 3, 0x10 for respawn and deathmatch 2 in the top two bits, 0x80, make 0x93.
  EXPECT_EQ(b[4], 3 | 0x10 | 0x80);
  EXPECT_EQ(b[5], 2 * 64 + 5);
  // The player byte carries the version, which the other side compares with its own before it
  // joins.
  EXPECT_EQ(b[6], NETGAMEVERSION);
  EXPECT_EQ(b[7], 0);
  // Of the three low flags only floor splash, bit 2, is on.
  EXPECT_EQ(p.flags & 7u, 4u);
  // The race rides above the flag bits: laps 2 (start-up gave none), class
  // 0, mode 0 and the step the arbiter's own levels now use.
  netstartinfo_t race;
  ASSERT_TRUE(D_ReadRaceSetupFlags(p.flags, race));
  EXPECT_EQ(race.racelaps, 2);
  EXPECT_EQ(race.racerndstep, sysrndstep);
  EXPECT_EQ(race.racerndstep, netstartinfo.racerndstep);
  // The bits from 19 up hold the car plus one, so zero means that no car was chosen.
  EXPECT_EQ(p.flags >> 19, 0u);
  game.Stop();
}

// Each row is checked in both directions: first D_RaceSetupFlags must pack the values into the
// expected word, then a node that receives this word must end up with the same values. A change of
// the layout has to be made on both sides.
TEST(NetStart, TheArbitersRaceAndRandomStepTravelInTheFlagsAndAreTaken) {
  struct Case {
    int32_t laps, carclass, mode, step, car;
    uint32_t flags;
  };
  // Laps in bits 3..6, class 7..8, mode 9..10, step 11..18, car + 1 in
  // 19..24 (none: 0).
  const Case cases[] = {
      {2, 0, 0, 0, -1, 2u << 3},
      {10, 2, 2, 255, 39, (10u << 3) | (2u << 7) | (2u << 9) | (255u << 11) | (40u << 19)},
      {5, 1, 1, 91, 23, (5u << 3) | (1u << 7) | (1u << 9) | (91u << 11) | (24u << 19)},
      {3, 0, 0, 7, 0, (3u << 3) | (7u << 11) | (1u << 19)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    netstartinfo_t info;
    info.racelaps = c.laps;
    info.racecarclass = c.carclass;
    info.racemode = c.mode;
    info.racerndstep = c.step;
    // Sending car + 1 keeps car 0 apart from no car, which is -1 here and 0 in the flags. The last
    // row packs as 24 + 14336 + 524288 = 538648.
    info.racecar = c.car;
    EXPECT_EQ(D_RaceSetupFlags(info), c.flags);

    test::TPeerGame game;
    game.setup.retransmitfrom = 0x02;
    game.setup.starttic = 0x41;
    // Floor splash is set as well, to show that the race bits and the low flags are read
    // independently.
    game.setup.flags = c.flags | 4u;
    // 200 differs from every step in the table, so the check below proves that the arbiter's step
    // replaced it.
    sysrndstep = 200;
    game.Start({}, 2);
    EXPECT_TRUE(netstartinfo.racevalues);
    EXPECT_EQ(netstartinfo.racelaps, c.laps);
    EXPECT_EQ(netstartinfo.racecarclass, c.carclass);
    EXPECT_EQ(netstartinfo.racemode, c.mode);
    EXPECT_EQ(netstartinfo.racecar, c.car);
    EXPECT_EQ(sysrndstep, c.step);
    EXPECT_TRUE(netstartinfo.floorsplash);
    game.Stop();
  }

  // An older arbiter sends nothing above bit 2: this node keeps its own
  // race and step.
  test::TPeerGame game;
  game.setup.retransmitfrom = 0x02;
  game.setup.starttic = 0x41;
  // All three low flags are set, and none of them may be mistaken for race values.
  game.setup.flags = 7u;
  sysrndstep = 33;
  game.Start({}, 2);
  EXPECT_FALSE(netstartinfo.racevalues);
  EXPECT_EQ(sysrndstep, 33);
  game.Stop();
  // The step is a global that outlives this test, so it is put back to zero for the tests after
  // it.
  sysrndstep = 0;
}

TEST(NetStart, AnotherVersionCannotJoin) {
  D_InitNetTexts();
  test::TPeerGame game;
  // In a setup packet the player byte is the version, so a value other than NETGAMEVERSION makes
  // the start fail with a fatal error instead of joining.
  game.setup.player = 204;
  try {
    game.Start({}, 2);
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "D_ArbitrateNetStart(): Different Quarn versions cannot play a net game!");
  }
  game.Stop();
}

// A clock that nothing but the test below changes. It is a plain function because the
// I_GetTicCount hook is assigned one.
int32_t frozen = 0;
int32_t Frozen() { return frozen; }

// Here the peer is the arbiter, so it is node 1 but player 0, and its commands are found under
// playerticcmds[0].
TEST(NetRunner, ANodeBehindTheKeyPlayerCatchesUpOneTicPerPass) {
  test::TPeerGame game;
  game.Start({}, 2);
  // The peer, player 1, is the key player and has supplied 20 tics.
  game.Deliver(game.peer, PacketBytes(TicPacket(0, 0, 10), 0));
  game.Deliver(game.peer, PacketBytes(TicPacket(0, 10, 10), 0));
  ASSERT_EQ(nodetics[1], 20);
  EXPECT_EQ(playernode[0], 1);
  // With the clock standing still, every pass still runs a tic and builds
  // one command more, as long as the key player is ahead.
  frozen = test::TPeerGame::clock;
  D_System.I_GetTicCount = Frozen;
  D_RunMultipleTicks();
  // The first pass may run more than one tic, so the later passes are measured from where it
  // ended.
  const int32_t first = gametic;
  EXPECT_GE(first, 1);
  for (int32_t pass = 1; pass <= 8; pass++) {
    D_RunMultipleTicks();
    // One pass adds exactly one tic, and the commands built stay one ahead of the tics run. With
    // eight passes gametic must still stay within the 20 tics the peer supplied.
    EXPECT_EQ(gametic, first + pass);
    EXPECT_EQ(maketic, gametic + 1);
  }
  // The ring holds the key player's last twelve tics.
  for (int32_t tic = 20 - BACKUPTICS; tic < 20; tic++)
    EXPECT_EQ(playerticcmds[0][tic % BACKUPTICS], PeerCmd(0, tic)) << "tic " << tic;
  // Catching up must not leave tics marked for skipping, which would hold this node back again.
  EXPECT_EQ(ticstoskip, 0);
  game.Stop();
}

}  // namespace
}  // namespace quarn
