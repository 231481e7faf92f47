// The network driver's command line and its socket on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/d_morvel.h"
#include "base/d_net.h"
#include "base/i_net.h"
#include "base/i_system.h"
#include "net_test_peer.h"
#include "base/d_services.h"
#include "support/service_scope.h"
#include "support/saved_value.h"

namespace quarn {
namespace {

std::string printed;
void Keep(const std::string& text) { printed += text; }

// Catches the driver's output and shuts the network down after each test, also after one that
// stopped halfway, so no socket stays bound for the next.
class NetDriver : public ::testing::Test {
 protected:
  TSavedValue<TOutputHook> output_{OutputHook};
  void SetUp() override {
    printed.clear();
    OutputHook = Keep;
  }
  void TearDown() override {
    I_ShutDownNetwork();
  }
};

TEST_F(NetDriver, NodesComeFromAddressesPortsAndHostNames) {
  // Asks for a port that is free now, so that a fixed number can't collide with another program.
  const std::string port = std::to_string(test::FreePort());
  // The player number counts from 1, so 2 becomes consoleplayer 1. A leading dot marks a numeric
  // address, a colon sets the port of the node before it, and other words are host names to look
  // up. The next option, -devparm, ends the list. Letter case doesn't matter for -NET.
  I_InitNetwork({"glquarn", "-port", port, "-NET", "2", ".127.0.0.1", ":6000", "LOCALHOST", "-devparm"});
  ASSERT_NE(zethcom, nullptr);
  EXPECT_TRUE(netgame);
  EXPECT_EQ(zethcom->id, ZETHCOMID);
  EXPECT_EQ(zethcom->consoleplayer, 1);
  // Node 0 is this machine, so two named nodes make three.
  EXPECT_EQ(zethcom->numnodes, 3);
  EXPECT_EQ(zethcom->numplayers, 3);
  EXPECT_EQ(nodeaddress[1].address, test::LOOPBACK);
  EXPECT_EQ(nodeaddress[1].port, 6000);
  EXPECT_EQ(nodeaddress[2].address, test::LOOPBACK);
  // No port follows the second node, so it gets our own port number.
  EXPECT_EQ(nodeaddress[2].port, netport);
  EXPECT_EQ(printed, "Using Port " + port +
                         "\r\nconsole player number: 1\r\n"
                         "Node number 1 address 127.0.0.1\r\n"
                         "Node number 1 port 6000\r\n"
                         "Node number 2 hostname LOCALHOST\r\n"
                         "Total number of players : 3\r\n");
  // The packets go out from the bound socket, so peers know us by our port.
  EXPECT_EQ(sendsocket, receivesocket);
  EXPECT_EQ(Sys_SocketPort(sendsocket), netport);
}

TEST_F(NetDriver, OptionsWithoutANetworkGame) {
  struct Case { std::vector<std::string> argv; int32_t ticdup, extratics, drone; };
  // A -dup of 0, 12 or with no number leaves ticdup at 1, while 9 is taken as given. -back makes
  // the game a drone just as -drone does.
  const Case cases[] = {
      {{"glquarn"}, 1, 0, 0},
      {{"glquarn", "-dup", "0"}, 1, 0, 0},
      {{"glquarn", "-dup", "12"}, 1, 0, 0},
      {{"glquarn", "-dup", "9"}, 9, 0, 0},
      {{"glquarn", "-dup", "3", "-extratic"}, 3, 1, 0},
      {{"glquarn", "-dup"}, 1, 0, 0},
      {{"glquarn", "-drone"}, 1, 0, 1},
      {{"glquarn", "-back"}, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "none");
    I_InitNetwork(c.argv);
    EXPECT_FALSE(netgame);
    EXPECT_EQ(zethcom->id, ZETHCOMID);
    EXPECT_EQ(zethcom->numnodes, 1);
    EXPECT_EQ(zethcom->numplayers, 1);
    EXPECT_EQ(zethcom->ticdup, c.ticdup);
    EXPECT_EQ(zethcom->extratics, c.extratics);
    EXPECT_EQ(zethcom->drone, c.drone);
    // Without -net no socket is opened, and -1 marks that.
    EXPECT_EQ(receivesocket, -1);
    I_ShutDownNetwork();
  }
}

uint32_t viewangle = 0;
void KeepAngle(uint32_t angle) { viewangle = angle; }

TEST_F(NetDriver, TheFirstViewOptionWins) {
  TServiceScope<d_rendererservices_t> d_renderer_scope(D_Renderer);
  // The driver hands the angle to the renderer through this entry; the test's function just keeps
  // it.
  D_Renderer.R_SetViewAngleOffset = KeepAngle;
  struct Case { std::vector<std::string> argv; uint32_t angle; };
  // The 32-bit range is one full turn, so -left is a quarter (0x40000000), -back a half and -right
  // three quarters. -right wins although -back stands before it on the command line: what counts
  // is the order in which the driver tries the options.
  const Case cases[] = {
      {{"glquarn", "-left"}, 0x40000000u},
      {{"glquarn", "-back", "-right"}, 0xC0000000u},
      {{"glquarn", "-back", "-drone"}, 0x80000000u},
      {{"glquarn", "-drone"}, 0u},
  };
  for (const Case& c : cases) {
    // Cleared for each case, or the last one, which expects 0, would still see the half turn of
    // the case before.
    viewangle = 0;
    I_InitNetwork(c.argv);
    EXPECT_EQ(viewangle, c.angle) << c.argv[1];
    EXPECT_EQ(zethcom->drone, 1);
    I_ShutDownNetwork();
  }
}

TEST_F(NetDriver, BadNetworkArgumentsGiveClearMessages) {
  const std::string port = std::to_string(test::FreePort());
  struct Case { std::vector<std::string> argv; const char* message; };
  // Our own machine counts as a player. Four addresses therefore make 5, one over the limit, and a
  // single address makes 2, which leaves no place for player 3.
  const Case cases[] = {
      {{"glquarn", "-net"}, "I_InitNetwork(): -net needs a player number from 1 to 4"},
      {{"glquarn", "-net", "0", ".127.0.0.1"}, "I_InitNetwork(): -net needs a player number from 1 to 4"},
      {{"glquarn", "-net", "5", ".127.0.0.1"}, "I_InitNetwork(): -net needs a player number from 1 to 4"},
      {{"glquarn", "-net", "12", ".127.0.0.1"}, "I_InitNetwork(): -net needs a player number from 1 to 4"},
      {{"glquarn", "-port", port, "-net", "1", ".127.0.0.1", ".127.0.0.2", ".127.0.0.3", ".127.0.0.4"},
       "I_InitNetwork(): 5 nodes make 5 players, but a game has at most 4 players"},
      {{"glquarn", "-port", port, "-net", "3", ".127.0.0.1"},
       "I_InitNetwork(): player 3 is not one of the game's 2 players"},
      {{"glquarn", "-port", port, "-net", "1", ".127.0.0.300"},
       "I_InitNetwork(): 127.0.0.300 is not an IPv4 address"},
      {{"glquarn", "-port", port, "-net", "1", "NO.SUCH.HOST.INVALID"},
       "gethostbyname(): couldn't find NO.SUCH.HOST.INVALID"},
      {{"glquarn", "-port", port, "-net", "1", ".127.0.0.1", ":70000"},
       "I_InitNetwork(): node 1 needs a port number from 1 to 65535"},
      {{"glquarn", "-port", "0"}, "I_InitNetwork(): -port needs a port number from 1 to 65535"},
      {{"glquarn", "-port", "x5029"}, "I_InitNetwork(): -port needs a port number from 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      I_InitNetwork(c.argv);
      ADD_FAILURE() << "no fatal error";
    } catch (const TFatalError& e) {
      // The message is compared without the "I_Error: " prefix that the printed form carries.
      EXPECT_EQ(e.Message(), c.message);
    }
    // The start may fail after the socket was opened. Shutting down here frees the port, which the
    // other cases use again.
    I_ShutDownNetwork();
  }
}

TEST_F(NetDriver, TwoNodesOnOneHostAreToldApartByTheirPorts) {
  test::TTestSocket first, second;
  const std::string port = std::to_string(test::FreePort());
  // Both nodes have the same address, so only the port can tell whose packet it is.
  I_InitNetwork({"glquarn", "-port", port, "-net", "1", ".127.0.0.1", ":" + std::to_string(first.port),
                 ".127.0.0.1", ":" + std::to_string(second.port)});
  const uint8_t a[3] = {1, 2, 3}, b[5] = {4, 5, 6, 7, 8};
  // The second peer sends first, and the lengths differ. Expecting node 2 with 5 bytes and then
  // node 1 with 3 shows that each packet is matched to its sender and not numbered by arrival.
  second.SendTo(static_cast<uint16_t>(netport), b, 5);
  first.SendTo(static_cast<uint16_t>(netport), a, 3);
  // Starts at -1, so a packet that never arrives fails the checks instead of passing as node 0.
  int32_t got[2] = {-1, -1};
  int32_t lengths[2] = {0, 0};
  // CMD_GET doesn't wait: a negative remotenode means nothing was there. The loop sleeps a
  // millisecond after each empty try and gives up after 1000 tries, so a lost packet can't hang
  // the test.
  for (int32_t i = 0, n = 0; n < 2 && i < 1000; i++) {
    zethcom->command = CMD_GET;
    I_NetCmd();
    if (zethcom->remotenode >= 0) {
      got[n] = zethcom->remotenode;
      lengths[n] = zethcom->datalength;
      n++;
    } else {
      Sys_SleepMilliseconds(1);
    }
  }
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(lengths[1], 3);
  // Sending reaches the node's own port.
  zethcom->command = CMD_SEND;
  // The command, node, length and data all go through the shared zethcom block, so they must be
  // filled in before I_NetCmd() is called.
  zethcom->remotenode = 2;
  zethcom->datalength = 4;
  zethcom->data[0] = 42;
  I_NetCmd();
  uint8_t in[16];
  EXPECT_EQ(second.Receive(in, 16), 4);
  EXPECT_EQ(in[0], 42);
}

// A refused send (a firewall's EPERM, no buffer, an unreachable peer) loses
// that packet only: it is counted and the game goes on. Strangers' packets
// are counted and dropped.
TEST_F(NetDriver, RefusedSendsAndStrangersPacketsAreCountedAndLost) {
  test::TTestSocket peer, stranger;
  I_InitNetwork({"glquarn", "-port", std::to_string(test::FreePort()), "-net", "1", ".127.0.0.1",
                 ":" + std::to_string(peer.port)});
  // Keeps the whole table of socket calls, because Send and LastError are replaced below and later
  // tests need the real ones.
  const netsocketservices_t real = I_NetSocket;
  static int32_t failures = 0;
  // Only SYS_NET_ERROR adds to sendfailures. A socket that would block is passed over without
  // being counted, and 4 is the full datalength, a send that worked.
  for (const int32_t code : {SYS_NET_ERROR, SYS_NET_WOULDBLOCK, 4}) {
    // Static, so that the lambda below can read it without a capture.
    static int32_t result = 0;
    result = code;
    I_NetSocket.Send = [](int32_t, const void*, int32_t, const sysnetaddr_t&) { return result; };
    I_NetSocket.LastError = [] { return 1; };
    zethcom->command = CMD_SEND;
    zethcom->remotenode = 1;
    zethcom->datalength = 4;
    EXPECT_NO_THROW(I_NetCmd()) << code;
    if (code == SYS_NET_ERROR) failures++;
    EXPECT_EQ(netstats.sendfailures, failures) << code;
  }
  I_NetSocket = real;
  const uint8_t junk[3] = {9, 9, 9};
  // The stranger's packet goes out first and has 3 bytes, the peer's has 2. Getting node 1 with
  // length 2 proves that the first was dropped and did not block the one behind it.
  stranger.SendTo(static_cast<uint16_t>(netport), junk, 3);
  peer.SendTo(static_cast<uint16_t>(netport), junk, 2);
  int32_t got = -1;
  for (int32_t i = 0; i < 1000 && got < 0; i++) {
    zethcom->command = CMD_GET;
    I_NetCmd();
    got = zethcom->remotenode;
    // A dropped packet and an empty socket both leave remotenode negative, so the loop simply
    // tries again.
    if (got < 0) Sys_SleepMilliseconds(1);
  }
  EXPECT_EQ(got, 1);
  EXPECT_EQ(zethcom->datalength, 2);
  EXPECT_EQ(netstats.unknownsender, 1);
}

TEST_F(NetDriver, ABadCommandIsFatal) {
  I_InitNetwork({"glquarn"});
  // Neither CMD_SEND nor CMD_GET. The number is refused even in a game without a socket.
  zethcom->command = 3;
  try {
    I_NetCmd();
    ADD_FAILURE() << "no fatal error";
  } catch (const TFatalError& e) {
    EXPECT_EQ(e.Message(), "I_NetCmd(): Bad net cmd: 3");
  }
}

}  // namespace
}  // namespace quarn
