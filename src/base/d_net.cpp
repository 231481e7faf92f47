#include "base/d_net.h"

#include <algorithm>
#include <cstring>

#include "base/d_event.h"
#include "base/d_morvel.h"
#include "base/i_input.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/m_rnd.h"
#include "platform/sys_time.h"
#include "base/d_services.h"

namespace quarn {

netstartinfo_t netstartinfo;

bool netgame = false;
int32_t ticdup = 1;
int32_t maketic = 0;
ticcmd_t localticcmds[BACKUPTICS];
ticcmd_t playerticcmds[MAXPLAYERS][BACKUPTICS];
int32_t nodetics[MAXNETNODES];
bool nodeactive[MAXNETNODES];
int32_t nodesendfrom[MAXNETNODES];
bool nodeneedsresend[MAXNETNODES];
int32_t noderesendwait[MAXNETNODES];
int32_t nodeplayer[MAXNETNODES] = {-1, -1, -1, -1, -1, -1, -1, -1};
int32_t playernode[MAXPLAYERS];
int32_t lastnettime = 0;
int32_t ticstoskip = 0;
bool behindhistory[4];
int32_t lastnodetic0 = 0;
int32_t runnerpass = 0;
int32_t lastentertic = 0;
bool loopbackpending = false;
uint8_t loopbackpacket[NETPACKETSIZE];
bool clearlayer = false;
bool interpolating = false;
netpacket_t netbuffer;

int32_t gametic = 0;
int32_t consoleplayer = 0;
int32_t displayplayer = 0;
bool playeringame[MAXPLAYERS];
int64_t nodelastheard[MAXNETNODES] = {-1, -1, -1, -1, -1, -1, -1, -1};
bool nodeleaving[MAXNETNODES];

std::string S_ERR_DIF_NET;


namespace {

// The unit's own clock: the origin is the first reading.
bool clockstarted = false;
int64_t clockbase = 0;

// Real time in milliseconds for the silence of nodes, which a faster or
// slower tic clock must not change.
int64_t SilenceClock() { return Sys_MonotonicNanoseconds() / 1000000; }
int64_t lastsilencecheck = 0;

// Clock tics not yet turned into commands because the game waited: at most
// a second of them is kept.
constexpr int32_t MAXOWEDTICS = 35;

// Wire bytes of netbuffer, kept beside it for the checksum and the trace.
uint8_t netbytes[NETPACKETSIZE];

template <class F, class... A>
void Call(F* hook, A... args) {
  if (hook != nullptr) hook(args...);
}

netgameflags_t GameFlags() {
  netgameflags_t f;
  D_Game.G_GetNetGameFlags(f);
  return f;
}

bool Quitting() { return D_System.I_IsQuitting(); }

void WaitMilliseconds(int32_t ms) {
  D_System.I_WaitMilliseconds(ms);
}

void PollInput() {
  D_System.I_PollInput();
}

bool Tracing() { return devparm && debuglog != nullptr; }

void Trace(const std::string& text) { StreamWriteText(debuglog, text); }

void TraceBytes(const uint8_t* bytes, int32_t length) {
  std::string line;
  for (int32_t i = 0; i < length; i++) line += IntToText(bytes[i]) + " ";
  line += "\r\n";
  Trace(line);
}

uint32_t ChecksumOf(const uint8_t* bytes, int32_t length) {
  uint32_t c = 0x1234567;
  for (int32_t w = 1; w < length / 4; w++) {
    const uint8_t* p = bytes + w * 4;
    c += static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  return c & NCMD_CHECKSUM;
}

int32_t LengthOf(const uint8_t* bytes) { return 12 + TICCMDSIZE * bytes[7]; }

int32_t LowTic() {
  int32_t lowtic = 0x7FFFFFFF;
  if (zethcom == nullptr) return lowtic;
  for (int32_t i = 0; i < zethcom->numnodes; i++)
    if (nodeactive[i] && nodetics[i] < lowtic) lowtic = nodetics[i];
  return lowtic;
}

// Another node is in the game: its packets can raise lowtic at any moment.
bool OtherNodesActive() {
  for (int32_t i = 1; i < zethcom->numnodes; i++)
    if (nodeactive[i]) return true;
  return false;
}

// Whole milliseconds, rounded down, until the runner's clock reaches the
// tic; 0 when it has, when less than a millisecond is left, or when a tic
// clock of its own is set without the time to its tics.
int32_t MillisecondsToTic(int32_t tic) { return D_System.I_MillisecondsToTic(tic); }

// The player a node's packet names must be one of the game's players and
// the one this node has carried so far; no other node may carry it.
bool PlayerFitsNode(int32_t node, int32_t player) {
  if (player < 0 || player >= zethcom->numplayers) return false;
  if (nodeplayer[node] >= 0) return nodeplayer[node] == player;
  for (int32_t i = 0; i < MAXNETNODES; i++)
    if (i != node && nodeplayer[i] == player) return false;
  return true;
}

}  // namespace

void D_InitNetTexts() { S_ERR_DIF_NET = "Different Quarn versions cannot play a net game!"; }

int32_t D_NetTicCount() { return D_System.I_GetTicCount(); }

int32_t D_MonotonicTicCount() {
  const int64_t now = Sys_MonotonicNanoseconds();
  if (!clockstarted) {
    clockstarted = true;
    clockbase = now;
  }
  return static_cast<int32_t>((now - clockbase) * 35 / 1000000000);
}

int32_t D_MonotonicMillisecondsToTic(int32_t tic) {
  // The clock reaches the tic at the first nanosecond n with
  // n x 35 >= tic x 10^9.
  const int64_t due = clockbase + (static_cast<int64_t>(tic) * 1000000000 + 34) / 35;
  const int64_t left = due - Sys_MonotonicNanoseconds();
  return left > 0 ? static_cast<int32_t>(left / 1000000) : 0;
}

int32_t D_DefaultMillisecondsToTic(int32_t tic) {
  return D_System.I_GetTicCount == D_MonotonicTicCount ? D_MonotonicMillisecondsToTic(tic) : 0;
}

void D_WritePacket(const netpacket_t& packet, uint8_t* b) {
  std::memset(b, 0, NETPACKETSIZE);
  for (int32_t i = 0; i < 4; i++) {
    b[i] = static_cast<uint8_t>(packet.checksum >> (8 * i));
    b[8 + i] = static_cast<uint8_t>(packet.flags >> (8 * i));
  }
  b[4] = packet.retransmitfrom;
  b[5] = packet.starttic;
  b[6] = packet.player;
  b[7] = packet.numtics;
  for (int32_t i = 0; i < packet.numtics && i < BACKUPTICS; i++)
    D_WriteTicCmd(packet.cmds[i], b + 12 + TICCMDSIZE * i);
}

netpacket_t D_ReadPacket(const uint8_t* b) {
  netpacket_t packet;
  for (int32_t i = 0; i < 4; i++) {
    packet.checksum |= static_cast<uint32_t>(b[i]) << (8 * i);
    packet.flags |= static_cast<uint32_t>(b[8 + i]) << (8 * i);
  }
  packet.retransmitfrom = b[4];
  packet.starttic = b[5];
  packet.player = b[6];
  packet.numtics = b[7];
  for (int32_t i = 0; i < packet.numtics && i < BACKUPTICS; i++)
    packet.cmds[i] = D_ReadTicCmd(b + 12 + TICCMDSIZE * i);
  return packet;
}

int32_t D_PacketLength() { return 12 + TICCMDSIZE * netbuffer.numtics; }

int32_t D_PacketChecksum() {
  D_WritePacket(netbuffer, netbytes);
  return static_cast<int32_t>(ChecksumOf(netbytes, D_PacketLength()));
}

int32_t ExpandTics(int32_t low) {
  const int32_t delta = low - (maketic & 0xFF);
  const int32_t base = (maketic & ~0xFF) + low;
  if (delta >= -64 && delta <= 64) return base;
  if (delta > 64) return base - 256;
  return base + 256;
}

void HSendPacket(int32_t node, uint32_t flags) {
  netbuffer.checksum = static_cast<uint32_t>(D_PacketChecksum()) | flags;
  D_WritePacket(netbuffer, netbytes);
  if (node == 0) {
    std::memcpy(loopbackpacket, netbytes, NETPACKETSIZE);
    loopbackpending = true;
    return;
  }
  if (GameFlags().demoplayback) return;
  if (!netgame) I_Error("HSendPacket(): Tried to transmit to another node");
  if (zethcom == nullptr) return;

  zethcom->command = CMD_SEND;
  zethcom->remotenode = static_cast<int16_t>(node);
  zethcom->datalength = static_cast<int16_t>(D_PacketLength());
  if (Tracing()) {
    const int32_t realretrans =
        (netbuffer.checksum & NCMD_RETRANSMIT) != 0 ? ExpandTics(netbuffer.retransmitfrom) : -1;
    Trace(FormatText("send (%d + %d, R %d) [%d] ", ExpandTics(netbuffer.starttic),
                     static_cast<int32_t>(netbuffer.numtics), realretrans,
                     static_cast<int32_t>(zethcom->datalength)));
    TraceBytes(netbytes, zethcom->datalength);
  }
  std::memcpy(zethcom->data, netbytes, NETPACKETSIZE);
  I_NetCmd();
}

bool D_ReceivePacket() {
  // Before the network start there is no block to take packets into.
  if (zethcom == nullptr) return false;
  if (loopbackpending) {
    std::memcpy(netbytes, loopbackpacket, NETPACKETSIZE);
    netbuffer = D_ReadPacket(netbytes);
    zethcom->remotenode = 0;
    loopbackpending = false;
    return true;
  }
  if (!netgame || GameFlags().demoplayback) return false;

  zethcom->command = CMD_GET;
  I_NetCmd();
  if (zethcom->remotenode == -1) return false;

  std::memcpy(netbytes, zethcom->data, NETPACKETSIZE);
  // The buffer beyond what arrived holds an older packet: the length and
  // the checksum are read from what arrived only.
  const int32_t length = zethcom->datalength;
  if (length < 12 || length != LengthOf(netbytes)) {
    netstats.badlength++;
    if (Tracing()) Trace(FormatText("bad packet length %d\r\n", length));
    return false;
  }
  const uint32_t word = static_cast<uint32_t>(netbytes[0]) | (static_cast<uint32_t>(netbytes[1]) << 8) |
                        (static_cast<uint32_t>(netbytes[2]) << 16) |
                        (static_cast<uint32_t>(netbytes[3]) << 24);
  if (ChecksumOf(netbytes, length) != (word & NCMD_CHECKSUM)) {
    netstats.badchecksum++;
    if (Tracing()) Trace("bad packet checksum\r\n");
    return false;
  }
  netbuffer = D_ReadPacket(netbytes);

  if (Tracing()) {
    if ((netbuffer.checksum & NCMD_SETUP) != 0) {
      Trace("setup packet\r\n");
    } else {
      const int32_t realretrans =
          (netbuffer.checksum & NCMD_RETRANSMIT) != 0 ? ExpandTics(netbuffer.retransmitfrom) : -1;
      Trace(FormatText("get %d = (%d + %d, R %d)[%d] ", static_cast<int32_t>(zethcom->remotenode),
                       ExpandTics(netbuffer.starttic), static_cast<int32_t>(netbuffer.numtics),
                       realretrans, length));
      TraceBytes(netbytes, length);
    }
  }
  return true;
}

void GetPackets() {
  while (D_ReceivePacket()) {
    if ((netbuffer.checksum & NCMD_SETUP) != 0) continue;

    const int32_t netconsole = netbuffer.player & 127;
    const int32_t netnode = zethcom->remotenode;
    const int32_t realstart = ExpandTics(netbuffer.starttic);
    const int32_t realend = realstart + netbuffer.numtics;

    // The loop-back packet is our own and names whoever the console player
    // is now (a demo may change it); every other node keeps its player.
    if (netnode != 0) {
      if (!PlayerFitsNode(netnode, netconsole)) {
        netstats.badplayer++;
        if (Tracing()) Trace(FormatText("bad player %d from node %d\r\n", netconsole, netnode));
        continue;
      }
      nodeplayer[netnode] = netconsole;
      nodelastheard[netnode] = SilenceClock();
    }

    if ((netbuffer.checksum & NCMD_EXIT) != 0) {
      if (!nodeactive[netnode]) continue;
      // The player leaves after the last of its tics this node has, at the
      // same tic on every node that has them all (D_RunLeaves).
      nodeleaving[netnode] = true;
      continue;
    }

    if ((netbuffer.checksum & NCMD_KILL) != 0) I_Error("GetPackets(): Killed by network driver");

    playernode[netconsole] = netnode;

    // A resend can start only at a tic this node still keeps (the last 12):
    // a request from further back (an old packet again, a stranger's) would
    // make a packet of more commands than there are.
    const int32_t resendfrom = ExpandTics(netbuffer.retransmitfrom);
    const bool resendable = resendfrom <= maketic && resendfrom >= maketic - BACKUPTICS;
    if (noderesendwait[netnode] <= 0 && (netbuffer.checksum & NCMD_RETRANSMIT) != 0 && !resendable) {
      netstats.stale++;
      if (Tracing()) Trace(FormatText("retransmit from %d refused\r\n", resendfrom));
    } else if (noderesendwait[netnode] <= 0 && (netbuffer.checksum & NCMD_RETRANSMIT) != 0) {
      nodesendfrom[netnode] = resendfrom;
      if (Tracing()) Trace(FormatText("retransmit from %d\r\n", nodesendfrom[netnode]));
      noderesendwait[netnode] = 10;
    } else {
      noderesendwait[netnode]--;
    }

    if (nodetics[netnode] == realend) {
      if (netbuffer.numtics > 0) netstats.stale++;
      continue;
    }
    if (nodetics[netnode] > realend) {
      netstats.stale++;
      if (Tracing())
        Trace(FormatText("out of order packet (%d + %d)\r\n", realstart,
                         static_cast<int32_t>(netbuffer.numtics)));
      continue;
    }
    if (realstart > nodetics[netnode]) {
      if (Tracing())
        Trace(FormatText("missed tics from %d (%d - %d)\r\n", netnode, realstart, nodetics[netnode]));
      nodeneedsresend[netnode] = true;
      continue;
    }

    nodeneedsresend[netnode] = false;
    int32_t start = nodetics[netnode] - realstart;
    while (nodetics[netnode] < realend) {
      playerticcmds[netconsole][nodetics[netnode] % BACKUPTICS] = netbuffer.cmds[start];
      nodetics[netnode]++;
      start++;
    }
  }
}

void D_NodeLeaves(int32_t node, int32_t player) {
  nodeactive[node] = false;
  nodeleaving[node] = false;
  playeringame[player] = false;
  std::string message = "Player 1 left the game";
  message[7] = static_cast<char>('1' + player);
  D_Game.P_SetConsolePlayerMessage(static_cast<const std::string&>(message));
  if (GameFlags().demorecording) D_Game.G_CheckDemoStatus();
}

void D_RunLeaves() {
  if (zethcom == nullptr) return;
  for (int32_t i = 1; i < zethcom->numnodes; i++)
    if (nodeactive[i] && nodeleaving[i] && nodetics[i] <= gametic / ticdup && nodeplayer[i] >= 0)
      D_NodeLeaves(i, nodeplayer[i]);
}

void D_DropSilentNodes() {
  if (zethcom == nullptr || !netgame) return;
  const int64_t now = SilenceClock();
  // Back from a long pass of its own (a level load, a stalled process),
  // this node has not been listening: the silence counts from now.
  if (now - lastsilencecheck > 1000)
    for (int64_t& heard : nodelastheard)
      if (heard >= 0) heard = now;
  lastsilencecheck = now;
  const int32_t lowtic = LowTic();
  for (int32_t i = 1; i < zethcom->numnodes; i++) {
    // Only a node that holds the game up, and only once it has been heard
    // in play: a node still loading its level is not silent for long.
    if (!nodeactive[i] || nodeplayer[i] < 0 || nodelastheard[i] < 0 || nodetics[i] != lowtic) continue;
    if (now - nodelastheard[i] < NODESILENCEMS) continue;
    netstats.droppednodes++;
    if (Tracing())
      Trace(FormatText("node %d silent for %d ms: dropped\r\n", i, static_cast<int32_t>(now - nodelastheard[i])));
    D_NodeLeaves(i, nodeplayer[i]);
  }
}

void NetUpdate() {
  // Before the network start there is nothing to build commands for or to
  // send them through.
  if (zethcom == nullptr) return;
  // Under single tics the runner makes one command a pass itself: the clock
  // must not build commands, dispatch events or move maketic, or a frame's
  // length would decide the game.
  if (GameFlags().singletics) {
    GetPackets();
    return;
  }
  const int32_t nowtime = D_NetTicCount() / ticdup;
  int32_t newtics = nowtime - lastnettime;
  lastnettime = nowtime;

  if (newtics > 0) {
    if (ticstoskip <= newtics) {
      newtics -= ticstoskip;
      ticstoskip = 0;
    } else {
      ticstoskip -= newtics;
      newtics = 0;
    }

    netbuffer.player = static_cast<uint8_t>(consoleplayer);
    const int32_t gameticdiv = gametic / ticdup;
    for (int32_t i = 0; i < newtics; i++) {
      PollInput();
      D_Program.D_DispatchEvents();
      if (Quitting()) return;
      // A node runs at most four tics ahead of its game. In a network game
      // the tics it could not build while the game waited for another node
      // (a lost packet on its way again) are kept, up to a second of them,
      // and built once the game moves on: the game makes up the wait
      // instead of falling behind the clock.
      if (maketic - gameticdiv >= 5) {
        if (netgame) lastnettime -= std::min(newtics - i, MAXOWEDTICS);
        break;
      }
      ticcmd_t& cmd = localticcmds[maketic % BACKUPTICS];
      cmd = ticcmd_t();
      D_Game.G_MakeTicCmd(cmd);
      maketic++;
    }

    for (int32_t i = 0; i < zethcom->numnodes; i++) {
      if (!nodeactive[i]) continue;
      // Only the last twelve commands are kept: a resend asked for from
      // further back (honoured before this node built more) starts at the
      // oldest one kept.
      nodesendfrom[i] = std::clamp(nodesendfrom[i], maketic - BACKUPTICS, maketic);
      const int32_t realstart = nodesendfrom[i];
      netbuffer.starttic = static_cast<uint8_t>(realstart & 0xFF);
      const int32_t numtics = (maketic - realstart) & 0xFF;
      if (numtics > BACKUPTICS) I_Error("NetUpdate(): netbuffer.numtics > BACKUPTICS");
      netbuffer.numtics = static_cast<uint8_t>(numtics);
      nodesendfrom[i] = maketic - zethcom->extratics;
      for (int32_t j = 0; j < numtics; j++)
        netbuffer.cmds[j] = localticcmds[(realstart + j) % BACKUPTICS];
      if (nodeneedsresend[i]) {
        netbuffer.retransmitfrom = static_cast<uint8_t>(nodetics[i] & 0xFF);
        HSendPacket(i, NCMD_RETRANSMIT);
      } else {
        netbuffer.retransmitfrom = 0;
        HSendPacket(i, 0);
      }
    }
  }
  GetPackets();
}

namespace {

// The wait loop found nothing to do. With no other node in the game only
// this node's next command can raise lowtic, and only the clock's next tic
// (of ticdup) builds it; no interpolated frame is due meanwhile either (one
// was not drawn, and neither the skip nor the elapsed fraction changes
// before a tic runs): the runner sleeps once, up to that tic and not beyond
// it. With other nodes their packets can come at any moment, so it gives
// the core away for a millisecond and looks again.
void WaitForTic() {
  int32_t ms = 1;
  if (!OtherNodesActive()) {
    const int32_t next = (D_NetTicCount() / ticdup + 1) * ticdup;
    const int32_t left = MillisecondsToTic(next);
    if (left > 0) {
      ms = std::min(left, (1000 * ticdup + 34) / 35);
    } else if (D_NetTicCount() >= next) {
      // The tic came while the time to it was read: no wait.
      return;
    }
    // Otherwise less than a millisecond is left, or the clock cannot tell:
    // one short wait.
  }
  WaitMilliseconds(ms);
}

}  // namespace

void D_RunMultipleTicks() {
  if (zethcom == nullptr) return;
  const int32_t entertime = D_NetTicCount();
  const int32_t entertic = entertime / ticdup;
  const int32_t realtics = entertic - lastentertic;
  lastentertic = entertic;

  NetUpdate();
  if (Quitting()) return;

  int32_t lowtic = LowTic();
  const int32_t availabletics = lowtic - gametic / ticdup;

  int32_t counts;
  if (realtics < availabletics - 1) {
    counts = realtics + 1;
  } else if (realtics < availabletics) {
    counts = realtics;
  } else {
    counts = availabletics;
  }
  if (counts < 1) counts = 1;

  runnerpass++;
  netgameflags_t flags = GameFlags();
  if (!flags.demoplayback) {
    // The key player is the lowest one in the game; the others keep to it.
    int32_t key = 0;
    while (key < MAXPLAYERS && !playeringame[key]) key++;
    if (key < MAXPLAYERS && key != consoleplayer) {
      const int32_t keytics = nodetics[playernode[key]];
      if (keytics >= nodetics[0]) lastnettime--;
      behindhistory[runnerpass % 4] = keytics < lastnodetic0;
      lastnodetic0 = nodetics[0];
      if (behindhistory[0] && behindhistory[1] && behindhistory[2] && behindhistory[3])
        ticstoskip = 1;
    }
  }

  interpolating = false;
  clearlayer = true;

  while (lowtic < gametic / ticdup + counts) {
    NetUpdate();
    D_RunLeaves();
    D_DropSilentNodes();
    lowtic = LowTic();
    if (lowtic < gametic / ticdup) I_Error("D_RunMultipleTicks(): lowtic < gametic");

    flags = GameFlags();
    // Without every node's commands for ten tics, the menus and the end
    // screen stay alive and the main loop goes on.
    if (!flags.demoplayback && !flags.demorecording && D_NetTicCount() / ticdup - entertic >= 10) {
      D_FrontEnd.E_Tick();
      D_FrontEnd.M_Tick();
      return;
    }

    bool drew = false;
    if (flags.gamestate == GS_LEVEL && flags.oldgamestate == GS_LEVEL) {
      const bool record = flags.interpolate ? !interpolating
                                            : flags.interpolateoncapped && clearlayer;
      if (flags.interpolate || (flags.interpolateoncapped && clearlayer)) {
        if (record) D_Renderer.R_RecordInterpolationState(entertime, counts * ticdup);
        if (D_Renderer.R_ApplyInterpolation()) {
          interpolating = true;
          D_Program.D_RunFrame();
          clearlayer = false;
          drew = true;
        }
      }
    }
    if (!drew && lowtic < gametic / ticdup + counts) WaitForTic();
  }

  if (interpolating) D_Renderer.R_UndoInterpolation();
  D_Renderer.R_SetInterpolationFraction(0);

  for (int32_t i = 0; i < counts; i++) {
    for (int32_t j = 0; j < ticdup; j++) {
      if (gametic / ticdup > lowtic) I_Error("D_RunMultipleTicks(): gametic > lowtic");
      if (D_Program.D_AdvanceTitle()) D_Program.D_NextTitleStep();
      D_Renderer.R_InterpolationTicker();
      D_FrontEnd.E_Tick();
      D_FrontEnd.M_Tick();
      D_System.C_Ticker();
      D_Renderer.R_SetTicStartTime(D_NetTicCount() * 65536);
      D_RunLeaves();
      D_Game.G_Ticker();
      gametic++;

      // A duplicated tic repeats the movement but not the one-shot actions.
      if (j != ticdup - 1) {
        const int32_t buf = (gametic / ticdup) % BACKUPTICS;
        for (int32_t p = 0; p < MAXPLAYERS; p++) {
          ticcmd_t& cmd = playerticcmds[p][buf];
          cmd.chatchar = 0;
          cmd.commands = 0;
          if ((cmd.buttons & BT_SPECIAL) != 0) cmd.buttons = 0;
        }
      }
    }
    NetUpdate();
  }

  flags = GameFlags();
  if (interpolating && flags.gamestate == flags.wipegamestate) return;
  clearlayer = true;
  D_Program.D_RunFrame();
}

void D_RunSingleTic() {
  // The main loop's pass polled the devices just before: a second poll now
  // would find nothing new, and costs a round of the system's event queue.
  if (!I_TakeFreshPoll()) PollInput();
  D_Program.D_DispatchEvents();
  // The command goes into the slot the ticker copies this tic's commands
  // from: maketic follows the game, whatever the frames' network updates
  // built before single tics were switched on.
  const int32_t dup = ticdup > 0 ? ticdup : 1;
  maketic = gametic / dup;
  ticcmd_t& cmd = playerticcmds[consoleplayer][maketic % BACKUPTICS];
  cmd = ticcmd_t();
  D_Game.G_MakeTicCmd(cmd);
  if (D_Program.D_AdvanceTitle()) D_Program.D_NextTitleStep();
  D_Renderer.R_InterpolationTicker();
  D_FrontEnd.E_Tick();
  D_FrontEnd.M_Tick();
  D_System.C_Ticker();
  D_Game.G_Ticker();
  gametic++;
  maketic++;
  clearlayer = true;
  D_Program.D_RunFrame();
}

void D_CheckAbort() {
  const int32_t starttime = D_NetTicCount();
  while (D_NetTicCount() - starttime < 2) {
    WaitMilliseconds(1);
    PollInput();
    D_System.I_PumpMessages();
  }
  PollInput();
  while (eventtail != eventhead) {
    const event_t& ev = events[eventtail];
    eventtail = (eventtail + 1) & (MAXEVENTS - 1);
    if (ev.type == ev_keydown && ev.data1 == 27)
      I_Error("D_CheckAbort(): Network game synchronization aborted.");
  }
}

uint32_t D_RaceSetupFlags(const netstartinfo_t& info) {
  const uint32_t laps = static_cast<uint32_t>(std::clamp(info.racelaps, 2, 10));
  const uint32_t carclass = static_cast<uint32_t>(std::clamp(info.racecarclass, 0, 2));
  const uint32_t mode = static_cast<uint32_t>(std::clamp(info.racemode, 0, 2));
  const uint32_t step = static_cast<uint32_t>(info.racerndstep) & 0xFF;
  const uint32_t car = info.racecar >= 0 && info.racecar <= 39 ? static_cast<uint32_t>(info.racecar) + 1 : 0;
  return (laps << 3) | (carclass << 7) | (mode << 9) | (step << 11) | (car << 19);
}

bool D_ReadRaceSetupFlags(uint32_t flags, netstartinfo_t& info) {
  const int32_t laps = static_cast<int32_t>((flags >> 3) & 15);
  if (laps == 0) return false;
  info.racevalues = true;
  info.racelaps = std::clamp(laps, 2, 10);
  info.racecarclass = std::min(static_cast<int32_t>((flags >> 7) & 3), 2);
  info.racemode = std::min(static_cast<int32_t>((flags >> 9) & 3), 2);
  info.racerndstep = static_cast<int32_t>((flags >> 11) & 0xFF);
  const int32_t car = static_cast<int32_t>((flags >> 19) & 63);
  info.racecar = car >= 1 && car <= 40 ? car - 1 : -1;
  return true;
}

void D_ArbitrateNetStart() {
  netstartinfo.autostart = true;
  if (zethcom->consoleplayer != 0) {
    const std::string text = "listening for network start info...";
    D_System.I_StartupShowNetMessage(text);
    for (;;) {
      D_CheckAbort();
      if (D_ReceivePacket() && (netbuffer.checksum & NCMD_SETUP) != 0) break;
    }
    if (netbuffer.player != NETGAMEVERSION) I_Error("D_ArbitrateNetStart(): %s", S_ERR_DIF_NET);
    const uint8_t b4 = netbuffer.retransmitfrom;
    const uint8_t b5 = netbuffer.starttic;
    netstartinfo.startskill = b4 & 15;
    netstartinfo.deathmatch = b4 >> 6;
    netstartinfo.nomonsters = (b4 & 0x20) != 0;
    netstartinfo.respawnparm = (b4 & 0x10) != 0;
    netstartinfo.startmap = b5 & 63;
    netstartinfo.startepisode = b5 >> 6;
    netstartinfo.allowplayerjumps = (netbuffer.flags & 1) != 0;
    netstartinfo.spawnrandommonsters = (netbuffer.flags & 2) != 0;
    netstartinfo.floorsplash = (netbuffer.flags & 4) != 0;
    // An older arbiter carries no race: this node keeps its own values.
    if (!D_ReadRaceSetupFlags(netbuffer.flags, netstartinfo)) netstartinfo.racevalues = false;
    if (netstartinfo.racevalues) sysrndstep = netstartinfo.racerndstep;
    D_System.I_StartupHideNetPanel();
    return;
  }

  bool gotinfo[MAXNETNODES] = {};
  // The arbiter's race goes to every node, with the step of the large random
  // table that its own level loads will use.
  netstartinfo.racevalues = true;
  netstartinfo.racerndstep = M_SystemRandomByte();
  sysrndstep = netstartinfo.racerndstep;
  const std::string text = "sending network start info...";
  D_System.I_StartupShowNetMessage(text);
  for (;;) {
    D_CheckAbort();
    for (int32_t i = 0; i < zethcom->numnodes; i++) {
      netbuffer.retransmitfrom = static_cast<uint8_t>(
          (netstartinfo.startskill & 15) | (netstartinfo.respawnparm ? 0x10 : 0) |
          (netstartinfo.nomonsters ? 0x20 : 0) | ((netstartinfo.deathmatch & 3) << 6));
      netbuffer.starttic = static_cast<uint8_t>(netstartinfo.startepisode * 64 + netstartinfo.startmap);
      netbuffer.player = NETGAMEVERSION;
      netbuffer.numtics = 0;
      netbuffer.flags = (netstartinfo.allowplayerjumps ? 1u : 0u) |
                        (netstartinfo.spawnrandommonsters ? 2u : 0u) |
                        (netstartinfo.floorsplash ? 4u : 0u) | D_RaceSetupFlags(netstartinfo);
      HSendPacket(i, NCMD_SETUP);
    }
    for (int32_t i = 10; i > 0 && D_ReceivePacket(); i--) {
      // A setup packet is an arbiter's, never an answer: its player byte
      // holds the version.
      if ((netbuffer.checksum & NCMD_SETUP) != 0) continue;
      const int32_t player = netbuffer.player & 127;
      // Only the game's players count, each from the node that carries it;
      // the node keeps that player, so that one node cannot answer for two.
      if (zethcom->remotenode == 0 || !PlayerFitsNode(zethcom->remotenode, player)) continue;
      nodeplayer[zethcom->remotenode] = player;
      gotinfo[player] = true;
    }
    bool all = true;
    for (int32_t i = 1; i < zethcom->numnodes; i++)
      if (!gotinfo[i]) all = false;
    if (all) break;
  }
  D_System.I_StartupHideNetPanel();
}

void D_CheckNetGame(const std::vector<std::string>& argv) {
  for (int32_t i = 0; i < MAXNETNODES; i++) {
    nodeactive[i] = false;
    nodetics[i] = 0;
    nodeneedsresend[i] = false;
    nodesendfrom[i] = 0;
    noderesendwait[i] = 0;
    nodeplayer[i] = -1;
    nodelastheard[i] = -1;
    nodeleaving[i] = false;
  }
  I_InitNetwork(argv);
  if (zethcom->id != ZETHCOMID) I_Error("D_CheckNetGame(): Zethcom buffer invalid!");

  netbuffer = D_ReadPacket(zethcom->data);
  consoleplayer = displayplayer = zethcom->consoleplayer;
  nodeplayer[0] = consoleplayer;
  if (netgame) D_ArbitrateNetStart();

  PrintFormatted(" startskill %d  deathmatch: %d  startmap: %d  startepisode: %d\r\n",
                 netstartinfo.startskill, netstartinfo.deathmatch, netstartinfo.startmap,
                 netstartinfo.startepisode);

  ticdup = zethcom->ticdup;
  for (int32_t i = 0; i < MAXPLAYERS; i++) playeringame[i] = i < zethcom->numplayers;
  for (int32_t i = 0; i < zethcom->numnodes; i++) nodeactive[i] = true;

  PrintFormatted(" player %d of %d (%d nodes)\r\n", consoleplayer + 1,
                 static_cast<int32_t>(zethcom->numplayers), static_cast<int32_t>(zethcom->numnodes));
}

void D_QuitNetGame() {
  if (!netgame || zethcom == nullptr) return;
  const netgameflags_t flags = GameFlags();
  if (!flags.usergame || consoleplayer == -1 || flags.demoplayback) return;
  netbuffer.player = static_cast<uint8_t>(consoleplayer);
  netbuffer.numtics = 0;
  for (int32_t round = 0; round < 4; round++) {
    for (int32_t i = 1; i < zethcom->numnodes; i++)
      if (nodeactive[i]) HSendPacket(i, NCMD_EXIT);
    WaitMilliseconds(1);
  }
}

}  // namespace quarn
