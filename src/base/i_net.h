#pragma once
// The UDP network driver: fills the communication block from the command
// line, opens the socket and moves one packet at a time between the block
// and the network when the tic exchange asks it to. The socket is polled,
// never waited on.
//
// A packet is taken only from a node's own address and port, and the
// packets go out through the same bound socket, so that each node is known
// by its address and port alike (several nodes may share one host).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys_net.h"

namespace quarn {

// Limits of a network game.
constexpr int32_t MAXNETNODES = 8;
constexpr int32_t MAXPLAYERS = 4;
// Size of the packet buffer and the most a datagram may carry.
constexpr int32_t NETPACKETSIZE = 192;
constexpr uint32_t ZETHCOMID = 0x12345678;
constexpr int32_t DEFAULTNETPORT = 5029;

constexpr int16_t CMD_SEND = 1;
constexpr int16_t CMD_GET = 2;

// The communication block between the tic exchange and the driver.
struct zethcom_t {
  uint32_t id = 0;            // ZETHCOMID once set up
  int16_t intnum = 0;         // not used
  int16_t command = 0;        // CMD_SEND or CMD_GET
  int16_t remotenode = 0;     // send: the node to send to; get: the sender, -1 none
  int16_t datalength = 0;     // bytes to send / bytes received
  int16_t numnodes = 0;       // nodes in the game, this one included
  int16_t ticdup = 0;         // 1..9
  int16_t extratics = 0;      // 1 with -extratic
  int16_t deathmatch = 0;
  int16_t savegame = 0, episode = 0, map = 0, skill = 0;  // not used
  int16_t consoleplayer = 0;  // this node's player, 0..3
  int16_t numplayers = 0;
  int16_t angleoffset = 0;    // not used
  int16_t drone = 0;          // 1 for a watching node
  uint8_t data[NETPACKETSIZE] = {};  // the packet buffer, wire bytes
};

// The block; nullptr before I_InitNetwork and after I_ShutDownNetwork.
extern zethcom_t* zethcom;
extern int32_t netport;
// The address of each node; slot 0 (this node) stays empty.
extern sysnetaddr_t nodeaddress[MAXNETNODES];
extern int32_t receivesocket;
// The socket packets are sent from: the bound receiving socket.
extern int32_t sendsocket;
extern void (*netsend)();
extern void (*netget)();

// The socket calls of the driver; tests put a layer in between that loses
// or refuses packets.
struct netsocketservices_t {
  int32_t (*Send)(int32_t socket, const void* data, int32_t length, const sysnetaddr_t& to) = Sys_UDPSend;
  int32_t (*Receive)(int32_t socket, void* buffer, int32_t capacity, sysnetaddr_t& from) = Sys_UDPReceive;
  int32_t (*LastError)() = Sys_NetLastError;
};
extern netsocketservices_t I_NetSocket;

// Packets the driver and the tic exchange lost or turned away since the
// start, for the debug log and the tests. None of them changes the game.
struct netstats_t {
  int32_t sendfailures = 0;   // sendto failed (not a full queue): the packet is lost, resending recovers it
  int32_t receiveerrors = 0;  // recvfrom failed
  int32_t oversize = 0;       // longer than a packet can be
  int32_t unknownsender = 0;  // from an address and port of no node
  int32_t badlength = 0;      // length not that of its command count
  int32_t badchecksum = 0;
  int32_t badplayer = 0;      // names a player its node does not carry
  int32_t stale = 0;          // late or repeated: nothing new in it
  int32_t droppednodes = 0;   // nodes that fell silent and were taken out
};
extern netstats_t netstats;


// Reads -dup, -extratic, -port, -net and the view switches from the
// command line (entry 0 the program, switches matched without case) and
// sets up the block and the socket.
void I_InitNetwork(const std::vector<std::string>& argv);
// Runs the block's command: CMD_SEND through netsend, CMD_GET through netget.
void I_NetCmd();
// Sends the block's packet to its node. A failed send (other than a full
// queue) is counted and the packet taken as lost: the receiver misses its
// tics and asks for them again.
void PacketSend();
void PacketGet();
// Frees the block and closes the socket.
void I_ShutDownNetwork();
int32_t UDPsocket();
void BindToLocalPort(int32_t socket, int32_t port);
// Drone and view options: -left or flag 2, -right or 4, -back or 8,
// -drone or 1; the first that applies wins.
void I_SetNetViewOptions(int32_t flags);

}  // namespace quarn
