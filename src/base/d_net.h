#pragma once
// The network tic exchange and the tic runner.
//
// The game advances in tics of 1/35 second. Every node (a running copy of
// the program; node 0 is always this one) builds one tic command per tic
// from its local input, sends its unacknowledged commands to every other
// node and receives theirs; a game tic runs only when every node has
// supplied its command for it. Without a network the same code runs with
// one node that talks to itself through a loop-back buffer.
//
// The routines of the main loop, the game, the menus, the console and the
// renderer that the runner calls are reached through the hooks below; a
// null hook is a service that is absent (nothing runs, false, 0).
#include <cstdint>
#include <string>
#include <vector>

#include "base/d_ticcmd.h"
#include "base/i_net.h"

namespace quarn {

// Tic commands kept per player, and the most one packet carries.
constexpr int32_t BACKUPTICS = 12;
// The engine version the setup packet carries.
constexpr int32_t NETGAMEVERSION = 205;

// Flags of the checksum word.
constexpr uint32_t NCMD_EXIT = 0x80000000u;
constexpr uint32_t NCMD_RETRANSMIT = 0x40000000u;
constexpr uint32_t NCMD_SETUP = 0x20000000u;
constexpr uint32_t NCMD_KILL = 0x10000000u;
constexpr uint32_t NCMD_CHECKSUM = 0x0FFFFFFFu;

// One network packet. On the wire (little-endian): the checksum word,
// retransmitfrom, starttic, player, numtics (one byte each), 4 bytes of
// flags (setup packet; not used in tic packets), then numtics commands of
// 15 bytes; 12 + 15 * numtics bytes in all.
struct netpacket_t {
  uint32_t checksum = 0;
  uint8_t retransmitfrom = 0;
  uint8_t starttic = 0;
  uint8_t player = 0;
  uint8_t numtics = 0;
  uint32_t flags = 0;
  ticcmd_t cmds[BACKUPTICS];
};

// The whole packet buffer (NETPACKETSIZE bytes) from a packet; the commands
// beyond numtics are zero.
void D_WritePacket(const netpacket_t& packet, uint8_t* bytes);
// A packet from its wire bytes; at most BACKUPTICS commands are read.
netpacket_t D_ReadPacket(const uint8_t* bytes);

// What the setup packet carries from the arbiter to the other nodes.
// Start-up fills it before D_CheckNetGame and takes it back after.
struct netstartinfo_t {
  int32_t startskill = 2;
  int32_t startepisode = 1;
  int32_t startmap = 1;
  int32_t deathmatch = 0;
  bool nomonsters = false;
  bool respawnparm = false;
  bool allowplayerjumps = false;
  bool spawnrandommonsters = false;
  bool floorsplash = false;
  bool autostart = false;  // set by a network start
  // The race the arbiter set up, so every node races the same grid: laps,
  // car class, race mode and the large random table's step. Start-up fills
  // them in before the network start; a node that is not the arbiter takes
  // the arbiter's when its setup packet carries them (racevalues).
  bool racevalues = false;
  int32_t racelaps = 0;
  int32_t racecarclass = 0;
  int32_t racemode = 0;
  int32_t racerndstep = 0;
  // The arbiter's chosen car of the race's class (0..39), -1 when none was
  // carried: every player's car comes from it.
  int32_t racecar = -1;
};

// The race values ride in the setup packet's game flags above the three
// flag bits: laps in bits 3..6 (0 from an older sender: none carried), car
// class in 7..8, race mode in 9..10, the random step in 11..18, and the
// chosen car plus one in 19..24 (0: none carried).
uint32_t D_RaceSetupFlags(const netstartinfo_t& info);
// Takes the race values out of a setup packet's flags; false (and info
// unchanged) when the sender carried none.
bool D_ReadRaceSetupFlags(uint32_t flags, netstartinfo_t& info);
extern netstartinfo_t netstartinfo;

// The game-flow state the runner looks at, given by the game.
struct netgameflags_t {
  bool demoplayback = false;
  bool demorecording = false;
  bool usergame = false;
  int32_t gamestate = 0;      // 1 is the level
  int32_t oldgamestate = 0;   // game state of the last frame drawn
  int32_t wipegamestate = 0;  // game state of the last screen wipe
  bool interpolate = false;
  bool interpolateoncapped = false;
  bool singletics = false;    // one tic per main-loop pass, no exchange
};
constexpr int32_t GS_LEVEL = 1;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// A network game runs (set by the driver).
extern bool netgame;
extern int32_t ticdup;
// Tic commands built locally so far.
extern int32_t maketic;
extern ticcmd_t localticcmds[BACKUPTICS];
// Received commands per player, by tic mod BACKUPTICS; the game ticker
// reads slot (gametic / ticdup) mod BACKUPTICS.
extern ticcmd_t playerticcmds[MAXPLAYERS][BACKUPTICS];
extern int32_t nodetics[MAXNETNODES];
extern bool nodeactive[MAXNETNODES];
extern int32_t nodesendfrom[MAXNETNODES];
extern bool nodeneedsresend[MAXNETNODES];
extern int32_t noderesendwait[MAXNETNODES];
// The player each node's packets carry, learnt from its first packet; -1
// while not known. A node keeps its player.
extern int32_t nodeplayer[MAXNETNODES];
// Per node, its exit packet came: it leaves once the game has run its tics.
extern bool nodeleaving[MAXNETNODES];
// Per node, when a packet of it last came in (milliseconds of the real
// clock); -1 before its first tic packet.
extern int64_t nodelastheard[MAXNETNODES];
// A node that holds the game up and has sent nothing for this long while
// this one listened (15 seconds: longer than one node may load a level
// before the others) has gone without its exit packet: it leaves as if it
// had sent one.
constexpr int64_t NODESILENCEMS = 15000;
extern int32_t playernode[MAXPLAYERS];
extern int32_t lastnettime;
extern int32_t ticstoskip;
extern bool behindhistory[4];
extern int32_t lastnodetic0;
extern int32_t runnerpass;
extern int32_t lastentertic;
extern bool loopbackpending;
extern uint8_t loopbackpacket[NETPACKETSIZE];
// The next frame is the first after new tics: it clears the 2D layer.
extern bool clearlayer;
// An interpolated frame was drawn while waiting.
extern bool interpolating;
// The packet being sent or the one received last.
extern netpacket_t netbuffer;

// The game's clock and player slots, advanced and set up here and read by
// the game.
extern int32_t gametic;
extern int32_t consoleplayer;
extern int32_t displayplayer;
extern bool playeringame[MAXPLAYERS];

// The text-table entry shown when the arbiter runs another version.
extern std::string S_ERR_DIF_NET;

// ---------------------------------------------------------------------------
// Hooks
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Routines
// ---------------------------------------------------------------------------

// Gives S_ERR_DIF_NET its default text; before the text patches are read.
void D_InitNetTexts();

// Builds the tic commands that are due, sends them, reads the packets.
void NetUpdate();
// The tic runner: turns elapsed time into tics, runs the tics every node
// has supplied and draws frames, interpolated ones while it waits.
void D_RunMultipleTicks();
// One tic per call, waiting for no clock (-singletics).
void D_RunSingleTic();
// Network start: the driver, the setup exchange, the players and nodes.
void D_CheckNetGame(const std::vector<std::string>& argv);
void D_ArbitrateNetStart();
// Waits two tics; Escape pressed meanwhile aborts the network start.
void D_CheckAbort();
// Tells the other nodes that this one leaves.
void D_QuitNetGame();

void HSendPacket(int32_t node, uint32_t flags);
bool D_ReceivePacket();
void GetPackets();
// The node's player leaves the game, as on its exit packet.
void D_NodeLeaves(int32_t node, int32_t player);
// Takes out the leaving nodes whose every tic the game has run.
void D_RunLeaves();
// Takes out the nodes that hold the game up and have been silent for
// NODESILENCETICS; called by the tic runner while it waits.
void D_DropSilentNodes();
// A full tic number near maketic from its low 8 bits.
int32_t ExpandTics(int32_t low);
int32_t D_PacketLength();
int32_t D_PacketChecksum();

// The time the runner goes by (the hook, or the unit's own clock).
int32_t D_NetTicCount();
// The milliseconds since the first call, from the monotonic clock: the tic
// runner's clock unless the program or a test gives another.
int32_t D_MonotonicTicCount();
// Whole milliseconds, rounded down, until that clock reaches the tic; 0 once
// it has.
int32_t D_MonotonicMillisecondsToTic(int32_t tic);
// The same while the runner's clock is that clock, else 0.
int32_t D_DefaultMillisecondsToTic(int32_t tic);

}  // namespace quarn
