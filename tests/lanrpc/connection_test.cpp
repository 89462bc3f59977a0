// Opening and closing the gateway connection: with and without the
// configuration program, twice, to nobody, to host texts that name no
// address, half-opened, and back to closed.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <string>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace {

using testsupport::NetnsSandbox;
using testsupport::SimUnit;

bool allChannelsClosed() { return rpcSock == -1 && coreSock == -1 && abortSock == -1 && configSock == -1; }

TEST(Connection, OpensEveryChannelWithTheConfigurationProgramAndOnlyOnce) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  ASSERT_EQ(initEth488("127.0.0.1"), 1);
  EXPECT_NE(rpcSock, -1);
  EXPECT_NE(coreSock, -1);
  EXPECT_NE(configSock, -1);
  EXPECT_NE(abortSock, -1);  // opened by the library's interface link
  const size_t callsAfterOpen = unit.received().size();
  EXPECT_EQ(initEth488("127.0.0.1"), 1);
  EXPECT_EQ(unit.received().size(), callsAfterOpen);
  EXPECT_EQ(initAbort("127.0.0.1", 1), 1);  // already open: no new connection to a bogus port

  EXPECT_EQ(disconnectEth488(), 0);
  EXPECT_TRUE(allChannelsClosed());
  // The interface link was released on the way out.
  const auto core = unit.received("core");
  ASSERT_FALSE(core.empty());
  EXPECT_EQ(core.back().procedure(), 23u);
  EXPECT_EQ(disconnectEth488(), -1);  // nothing left to clean up
}

TEST(Connection, WithoutTheConfigurationProgramOpensWithoutItsChannel) {
  NetnsSandbox net;
  SimUnit unit({"--no-config"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  EXPECT_EQ(initEth488("127.0.0.1"), 2);
  EXPECT_EQ(configSock, -1);
  EXPECT_NE(coreSock, -1);
  // No interface name was read, so device names are the plain ones.
  int32_t lid = 0;
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
  const auto record = unit.received("core").back();
  EXPECT_EQ(record.word(56), 5u);  // "inst0"
  EXPECT_EQ(std::string(record.bytes.begin() + 60, record.bytes.begin() + 65), "inst0");
  disconnectEth488();
}

TEST(Connection, NobodyAtTheAddressLeavesEverythingClosed) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  EXPECT_EQ(initEth488("127.0.0.9"), 0);
  EXPECT_TRUE(allChannelsClosed());
  int32_t lid = 12345;
  EXPECT_EQ(create_link("127.0.0.9", 0, 0, 0, &lid), -1);
  EXPECT_EQ(lid, 12345);
  EXPECT_EQ(initEth488(nullptr), 0);
  disconnectEth488();
}

TEST(Connection, FailedPortmapperExchangeClosesItsChannel) {
  NetnsSandbox net;
  SimUnit unit({"--fault", "close:portmap:3:1"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  EXPECT_EQ(initEth488("127.0.0.1"), 0);
  EXPECT_TRUE(allChannelsClosed());
  EXPECT_EQ(disconnectEth488(), 0);
  // The connection can be opened again afterwards.
  EXPECT_EQ(initEth488("127.0.0.1"), 1);
  disconnectEth488();
}

TEST(Connection, UnreadableInterfaceNameFallsBackToTheDefaultName) {
  NetnsSandbox net;
  SimUnit unit({"--fault", "accept-status=1:config:1:1"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  EXPECT_EQ(initEth488("127.0.0.1"), 1);
  EXPECT_NE(configSock, -1);
  // No interface link; names come from the default "gpib0" and P mod 32.
  int32_t lid = 0;
  const size_t coreCalls = unit.received("core").size();
  EXPECT_EQ(coreCalls, 0u);
  EXPECT_NE(create_link("127.0.0.1", 0, 0, 0, &lid), -1);
  const auto record = unit.received("core").back();
  EXPECT_EQ(std::string(record.bytes.begin() + 60, record.bytes.begin() + 66), "gpib00");
  disconnectEth488();
}

TEST(Connection, HostTextsThatNameNoAddressNeverReachThisMachine) {
  // A unit listens on this machine's loopback: an empty or unresolvable
  // host, or the unspecified address, must not connect to it.
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  for (const char *host : {"", "no-such-unit.invalid", "0.0.0.0"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(initEth488(host), 0);
    int32_t lid = 12345;
    EXPECT_EQ(create_link(host, 0, 0, 0, &lid), -1);
    EXPECT_EQ(lid, 12345);
    EXPECT_NE(initRPC(host, nullptr, nullptr), 0);
    EXPECT_EQ(initConfig(host), 0);
    EXPECT_TRUE(allChannelsClosed());
  }
  EXPECT_TRUE(unit.received().empty());
  // On an open connection the host text is not needed: an empty one links.
  int32_t first = 0;
  int32_t second = 0;
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &first), 0);
  EXPECT_EQ(create_link("", 5, 0, 0, &second), 0);
  disconnectEth488();
}

TEST(Connection, HalfOpenedConnectionLeavesNothingOpen) {
  // The portmapper knows no core program: the configuration channel had
  // been opened by then and must not stay behind.
  NetnsSandbox net;
  SimUnit unit({"--no-core"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  EXPECT_EQ(initEth488("127.0.0.1"), 0);
  EXPECT_TRUE(allChannelsClosed());
  disconnectEth488();
}

TEST(Connection, InitConfigClosesTheChannelItReplaces) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  ASSERT_EQ(initConfig("127.0.0.1"), 1);
  const int32_t first = configSock;
  ASSERT_EQ(initConfig("127.0.0.1"), 1);
  EXPECT_NE(configSock, -1);
  // The first descriptor is closed (it may have been reused for the new one).
  if (configSock != first) {
    EXPECT_EQ(fcntl(first, F_GETFD), -1);
  }
  disconnectEth488();
}

}  // namespace
