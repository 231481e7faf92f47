/*
 * Carries packets over UDP between one shared block, zethcom, and the nodes named on the command
 * line. I_InitNetwork has to run first: it makes the block, reads the switches and, for a network
 * game, fills nodeaddress, opens one non-blocking socket and points netsend and netget at
 * PacketSend and PacketGet. The caller then sets up the block and calls I_NetCmd, which runs one
 * of the two; a received packet comes back in the same block. Failed sends and rejected packets
 * are counted in netstats and do not stop the game.
 */
#include "base/i_net.h"

#include <memory>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_io.h"
#include "base/i_system.h"
#include "base/d_services.h"

namespace quarn {

zethcom_t* zethcom = nullptr;
int32_t netport = DEFAULTNETPORT;
sysnetaddr_t nodeaddress[MAXNETNODES];
int32_t receivesocket = -1;
int32_t sendsocket = -1;
void (*netsend)() = nullptr;
void (*netget)() = nullptr;
netsocketservices_t I_NetSocket;
netstats_t netstats;

namespace {

// The block lives here; zethcom points at it.
std::unique_ptr<zethcom_t> block;
// The command line given to I_InitNetwork, for the view options.
std::vector<std::string> netargv;

// Datagrams dropped in one PacketGet before it gives up for this call, so
// that a flood of foreign packets cannot hold the game.
constexpr int32_t MAXDROPPEDPERGET = 64;

// Returns the position of the first match. The search starts at 1, past the program name, so 0 can
// stand for "not given".
int32_t NetParamIndex(const std::string& name) {
  for (size_t i = 1; i < netargv.size(); i++)
    if (UpperCaseAscii(netargv[i]) == UpperCaseAscii(name)) return static_cast<int32_t>(i);
  return 0;
}

bool HasArg(size_t i) { return i < netargv.size(); }

// A port number written in decimal: 1..65535.
bool ParsePort(const std::string& text, uint16_t& port) {
  // The limit of five characters keeps the number at 99999 or less, well inside 32 bits, before
  // the range test; "65536" passes here and fails below.
  if (!IsDigitsText(text) || text.size() > 5) return false;
  const int32_t n = TextToIntDef(text, -1);
  if (n < 1 || n > 65535) return false;
  port = static_cast<uint16_t>(n);
  return true;
}

void DebugTrace(const std::string& text) {
  if (devparm && debuglog != nullptr) StreamWriteText(debuglog, text);
}

}  // namespace

int32_t UDPsocket() {
  const int32_t s = Sys_UDPSocket();
  if (s < 0) I_Error("UDPsocket(): Can't create socket: result = %d\r\n", Sys_NetLastError());
  return s;
}

// The range is tested before the narrowing cast, which would otherwise turn 65537 into port 1.
void BindToLocalPort(int32_t socket, int32_t port) {
  if (port < 0 || port > 65535 || !Sys_BindSocket(socket, static_cast<uint16_t>(port)))
    I_Error("BindToLocalPort(): Failed.");
}

void PacketSend() {
  const int32_t node = zethcom->remotenode;
  const int32_t length = zethcom->datalength;
  // Node 0 is this machine and has no address, so it is refused along with nodes outside the game
  // and lengths that data cannot hold. Such a request is dropped without being counted.
  if (node < 1 || node >= zethcom->numnodes || length < 0 || length > NETPACKETSIZE) return;
  const int32_t sent = I_NetSocket.Send(sendsocket, zethcom->data, length, nodeaddress[node]);
  // The socket does not block: a full send queue loses this packet, and the
  // other node asks for its tics again.
  if (sent == SYS_NET_WOULDBLOCK) return;
  // A refused send (a firewall's EPERM, no buffer, an unreachable or refusing
  // peer) loses the packet in the same way; the game goes on.
  if (sent < 0) {
    netstats.sendfailures++;
    DebugTrace(FormatText("sendto() failed (error %d): packet to node %d lost\r\n", I_NetSocket.LastError(), node));
  }
}

void PacketGet() {
  // Stays -1 unless a packet is accepted, which is how the caller learns that nothing arrived. The
  // buffer may still hold bytes of a rejected packet then, and datalength keeps its earlier value.
  zethcom->remotenode = -1;
  for (int32_t tries = 0; tries < MAXDROPPEDPERGET; tries++) {
    sysnetaddr_t from;
    const int32_t n = I_NetSocket.Receive(receivesocket, zethcom->data, NETPACKETSIZE, from);
    if (n == SYS_NET_WOULDBLOCK) return;
    // An error uses up one of the tries like a rejected packet does, so a lasting error cannot
    // loop forever.
    if (n < 0) {
      netstats.receiveerrors++;
      DebugTrace(FormatText("receive error %d\r\n", I_NetSocket.LastError()));
      continue;
    }
    // A count above the capacity passed in marks a datagram too long for the buffer; it is dropped
    // whole, not used cut short.
    if (n > NETPACKETSIZE) {
      netstats.oversize++;
      DebugTrace(FormatText("oversize packet (%d bytes) dropped\r\n", n));
      continue;
    }
    int32_t node = -1;
    // Starts at 1 because slot 0 is this node and stays empty. Only slots below numnodes are
    // compared.
    for (int32_t i = 1; i < zethcom->numnodes; i++) {
      if (nodeaddress[i] == from) {
        node = i;
        break;
      }
    }
    if (node < 0) {
      netstats.unknownsender++;
      DebugTrace(FormatText("packet from unknown sender %s:%d dropped\r\n",
                            Sys_IPv4Text(from.address), static_cast<int32_t>(from.port)));
      continue;
    }
    zethcom->remotenode = static_cast<int16_t>(node);
    zethcom->datalength = static_cast<int16_t>(n);
    return;
  }
}

void I_NetCmd() {
  // Without -net both pointers stay null, so either command then ends in the fatal error, as an
  // unknown command does.
  if (zethcom->command == CMD_SEND && netsend != nullptr) {
    netsend();
  } else if (zethcom->command == CMD_GET && netget != nullptr) {
    netget();
  } else {
    I_Error("I_NetCmd(): Bad net cmd: %d", static_cast<int32_t>(zethcom->command));
  }
}

// Needs the block and netargv, so I_InitNetwork must have set both. The left, right and back views
// also mark the node as a drone; 0xC0000000 is 0x40000000 negated in 32 bits, so right mirrors
// left.
void I_SetNetViewOptions(int32_t flags) {
  auto view = [](uint32_t angle) {
    zethcom->drone = 1;
    D_Renderer.R_SetViewAngleOffset(angle);
  };
  if (NetParamIndex("-left") > 0 || (flags & 2) != 0) {
    view(0x40000000u);
  } else if (NetParamIndex("-right") > 0 || (flags & 4) != 0) {
    view(0xC0000000u);
  } else if (NetParamIndex("-back") > 0 || (flags & 8) != 0) {
    view(0x80000000u);
  } else if (NetParamIndex("-drone") > 0 || (flags & 1) != 0) {
    zethcom->drone = 1;
  }
}

void I_InitNetwork(const std::vector<std::string>& argv) {
  netargv = argv;
  block = std::make_unique<zethcom_t>();
  zethcom = block.get();
  for (sysnetaddr_t& a : nodeaddress) a = sysnetaddr_t();
  netsend = netget = nullptr;
  netstats = netstats_t();

  int32_t i = NetParamIndex("-dup");
  zethcom->ticdup = 1;
  if (i > 0 && HasArg(i + 1) && !netargv[i + 1].empty()) {
    // Only the first character counts, and the clamp covers characters that are not digits: "0"
    // gives 1, "12" gives 1 and "x" (72 above '0') gives 9.
    int32_t d = netargv[i + 1][0] - '0';
    if (d < 1) d = 1;
    if (d > 9) d = 9;
    zethcom->ticdup = static_cast<int16_t>(d);
  }
  zethcom->extratics = NetParamIndex("-extratic") > 0 ? 1 : 0;

  // Read before -net because netport is both the port bound here and the default port of each
  // remote node.
  i = NetParamIndex("-port");
  if (i > 0) {
    uint16_t port = 0;
    if (!HasArg(i + 1) || !ParsePort(netargv[i + 1], port))
      I_Error("I_InitNetwork(): -port needs a port number from 1 to 65535");
    netport = port;
    PrintFormatted("Using Port %d\r\n", netport);
  }

  I_SetNetViewOptions(0);

  i = NetParamIndex("-net");
  if (i == 0) {
    // A game without -net is a single node with one player. It returns before a socket is opened,
    // and netsend and netget stay null.
    netgame = false;
    zethcom->id = ZETHCOMID;
    zethcom->numplayers = 1;
    zethcom->numnodes = 1;
    zethcom->deathmatch = 0;
    zethcom->consoleplayer = 0;
    return;
  }

  netsend = PacketSend;
  netget = PacketGet;
  netgame = true;

  // The player number 1..4 follows the switch.
  if (!HasArg(i + 1) || netargv[i + 1].size() != 1 || netargv[i + 1][0] < '1' ||
      netargv[i + 1][0] > '0' + MAXPLAYERS)
    I_Error("I_InitNetwork(): -net needs a player number from 1 to %d", MAXPLAYERS);
  // Players are typed from 1 but stored from 0, so "-net 2" gives consoleplayer 1.
  zethcom->consoleplayer = static_cast<int16_t>(netargv[i + 1][0] - '1');
  PrintFormatted("console player number: %d\r\n", static_cast<int32_t>(zethcom->consoleplayer));

  int32_t numnodes = 1;
  size_t p = static_cast<size_t>(i) + 2;
  // The node list ends at the first empty argument or the next switch. With "-net 2 hosta :5030
  // hostb", node 1 is hosta on port 5030, node 2 is hostb on netport, and numnodes ends as 3
  // because this machine is counted too.
  while (p < netargv.size() && !netargv[p].empty() && netargv[p][0] != '-') {
    const std::string& arg = netargv[p];
    p++;
    if (numnodes >= MAXNETNODES) continue;  // further addresses are ignored
    sysnetaddr_t a;
    if (arg[0] == '.') {
      const std::string dotted = arg.substr(1);
      PrintFormatted("Node number %d address %s\r\n", numnodes, dotted);
      if (!Sys_ParseIPv4(dotted, a.address))
        I_Error("I_InitNetwork(): %s is not an IPv4 address", dotted);
    } else {
      PrintFormatted("Node number %d hostname %s\r\n", numnodes, arg);
      if (!Sys_LookUpHost(arg, a.address)) I_Error("gethostbyname(): couldn't find %s", arg);
    }
    a.port = static_cast<uint16_t>(netport);
    // A port is a separate argument starting with a colon and belongs to the address just before
    // it. It is consumed here so that the loop does not take it for a host name.
    if (p < netargv.size() && !netargv[p].empty() && netargv[p][0] == ':') {
      const std::string number = netargv[p].substr(1);
      p++;
      PrintFormatted("Node number %d port %s\r\n", numnodes, number);
      uint16_t port = 0;
      if (!ParsePort(number, port))
        I_Error("I_InitNetwork(): node %d needs a port number from 1 to 65535", numnodes);
      a.port = port;
    }
    nodeaddress[numnodes] = a;
    numnodes++;
  }
  zethcom->numnodes = static_cast<int16_t>(numnodes);
  PrintFormatted("Total number of players : %d\r\n", numnodes);
  // Every node brings a player, and the player tables have four rows.
  if (numnodes > MAXPLAYERS)
    I_Error("I_InitNetwork(): %d nodes make %d players, but a game has at most %d players",
            numnodes, numnodes, MAXPLAYERS);
  // consoleplayer counts from 0, so with two nodes only 0 and 1 pass; "-net 3" gives 2 and is
  // refused. The message adds the 1 back.
  if (zethcom->consoleplayer >= numnodes)
    I_Error("I_InitNetwork(): player %d is not one of the game's %d players",
            zethcom->consoleplayer + 1, numnodes);
  zethcom->id = ZETHCOMID;
  zethcom->numplayers = static_cast<int16_t>(numnodes);

  // Opened only after the arguments have passed their checks. The handle is stored before binding,
  // so I_ShutDownNetwork can still close it if a later step fails.
  receivesocket = UDPsocket();
  BindToLocalPort(receivesocket, netport);
  if (!Sys_SetSocketNonBlocking(receivesocket)) I_Error("BindToLocalPort(): Failed.");
  sendsocket = receivesocket;
}

void I_ShutDownNetwork() {
  // One close is enough, since sendsocket is the same handle. Resetting to -1 keeps a second call
  // from closing it again.
  if (receivesocket >= 0) Sys_CloseSocket(receivesocket);
  receivesocket = sendsocket = -1;
  netsend = netget = nullptr;
  block.reset();
  zethcom = nullptr;
}

}  // namespace quarn
