#include <gtest/gtest.h>

#include <vector>

#include "platform/sys_net.h"
#include "platform/sys_time.h"

namespace quarn {
namespace {

TEST(SysNet, DottedAddressesAreReadStrictly) {
  struct Case { const char* text; bool ok; uint32_t address; };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001}, {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF}, {"10.1.2.3", true, 0x0A010203},
      {"127.0.0.256", false, 0}, {"127.0.0", false, 0}, {"127.0.0.1.5", false, 0},
      {"", false, 0}, {" 127.0.0.1", false, 0}, {"1x.0.0.1", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t a = 0;
    EXPECT_EQ(Sys_ParseIPv4(c.text, a), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(a, c.address) << c.text;
      // Accepted addresses must also convert back to the same text.
      EXPECT_EQ(Sys_IPv4Text(a), c.text);
    }
  }
  uint32_t a = 0;
  EXPECT_TRUE(Sys_LookUpHost("localhost", a));
  EXPECT_EQ(a, 0x7F000001u);
  // The .invalid top-level domain is reserved, so this name should not resolve.
  EXPECT_FALSE(Sys_LookUpHost("no.such.host.invalid", a));
}

TEST(SysNet, DatagramsKeepTheirSenderAndTheirRealLength) {
  const int32_t a = Sys_UDPSocket(), b = Sys_UDPSocket();
  ASSERT_GE(a, 0);
  // Port 0 lets the system pick a free port, which is read back below.
  ASSERT_TRUE(Sys_BindSocket(a, 0));
  ASSERT_TRUE(Sys_BindSocket(b, 0));
  ASSERT_TRUE(Sys_SetSocketNonBlocking(a));
  const uint16_t porta = Sys_SocketPort(a), portb = Sys_SocketPort(b);
  ASSERT_NE(porta, 0);
  uint8_t buffer[16];
  sysnetaddr_t from;
  EXPECT_EQ(Sys_UDPReceive(a, buffer, 16, from), SYS_NET_WOULDBLOCK);

  const sysnetaddr_t to{0x7F000001, porta};
  std::vector<uint8_t> big(300, 7);
  EXPECT_EQ(Sys_UDPSend(b, big.data(), 300, to), 300);
  const uint8_t small[3] = {1, 2, 3};
  EXPECT_EQ(Sys_UDPSend(b, small, 3, to), 3);
  int32_t n = SYS_NET_WOULDBLOCK;
  // Delivery may lag the send, so the receiver polls with 1 ms sleeps, at most 1000 times.
  for (int32_t i = 0; i < 1000 && n == SYS_NET_WOULDBLOCK; i++) {
    n = Sys_UDPReceive(a, buffer, 16, from);
    if (n == SYS_NET_WOULDBLOCK) Sys_SleepMilliseconds(1);
  }
  // The oversize datagram tells its whole length; only 16 bytes were kept.
  EXPECT_EQ(n, 300);
  EXPECT_EQ(from.address, 0x7F000001u);
  EXPECT_EQ(from.port, portb);
  EXPECT_EQ(buffer[15], 7);
  // The next receive yields the 3-byte datagram: the 284 bytes of the first that did not fit are
  // dropped, not delivered later.
  EXPECT_EQ(Sys_UDPReceive(a, buffer, 16, from), 3);
  EXPECT_EQ(buffer[0], 1);
  EXPECT_EQ(Sys_UDPReceive(a, buffer, 16, from), SYS_NET_WOULDBLOCK);
  // A port in use cannot be bound again.
  const int32_t c = Sys_UDPSocket();
  // Socket a must still be open here, as it is what holds the port.
  EXPECT_FALSE(Sys_BindSocket(c, porta));
  Sys_CloseSocket(a);
  Sys_CloseSocket(b);
  Sys_CloseSocket(c);
}

}  // namespace
}  // namespace quarn
