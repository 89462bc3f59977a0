// The unit's reboot: it answers, drops every connection, is silent for a
// while, and comes back with what was saved. And the updater's whole command
// conversation through the library, across a reboot.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "linked_unit.hpp"
#include "raw_socket.hpp"

namespace {

using namespace std::chrono_literals;
using testlink::Bytes;
using testlink::command;
using testlink::LinkedUnit;
using testlink::relink;

TEST(Reboot, AnswersDropsConnectionsStaysSilentAndComesBackWithTheSavedConfig) {
  LinkedUnit u({"--cal-lock", "0", "--reboot-silence-ms", "1000"});
  ASSERT_TRUE(u.ready());
  command(u.lid(), "DIAG:SN 111111");
  ASSERT_EQ(commit_config(), 0);
  command(u.lid(), "DIAG:SN 999999");  // not saved

  ASSERT_EQ(reboot(), 0);
  std::this_thread::sleep_for(200ms);
  int32_t status = 0;
  command(u.lid(), "DIAG:IDN?", &status);
  EXPECT_NE(status, 0);  // the connection is gone
  disconnectEth488();
  int32_t lid = 0;
  EXPECT_NE(create_link("127.0.0.1", 0, 0, 0, &lid), 0);  // nothing answers while silent
  // Not even a port query by datagram (as a server search sends).
  const auto getPort = Bytes().words({7, 0, 2, 100000, 2, 3, 0, 0, 0, 0, 395183, 1, 6, 0});
  EXPECT_FALSE(testsupport::udpExchange("127.0.0.1", 111, getPort.bytes(), 200ms).has_value());

  lid = relink();
  ASSERT_NE(lid, 0);
  EXPECT_TRUE(testsupport::udpExchange("127.0.0.1", 111, getPort.bytes(), 2s).has_value());
  EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 111111,01.09 Ver 17.11.02");
}

TEST(Reboot, ARefusedRebootKeepsTheUnitServing) {
  LinkedUnit u({"--fault", "status=4:config:23:1", "--reboot-silence-ms", "100"});
  ASSERT_TRUE(u.ready());
  EXPECT_EQ(reboot(), 4);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(command(u.lid(), "CAL:LOCK?"), "1");
}

// The conversation the updater holds with a unit to rewrite its identity,
// through the library alone.
TEST(UpdaterConversation, RewritesIdentitySavesRebootsAndReadsItBack) {
  LinkedUnit u({"--user-idn", "Bench 7 gateway", "--mac", "0050C2AB12CD", "--reboot-silence-ms", "300"});
  ASSERT_TRUE(u.ready());
  char ifName[33];
  std::memset(ifName, ' ', 32);
  ifName[32] = '\0';
  ASSERT_EQ(interface_name(0, ifName), 0);
  ASSERT_NE(std::string(ifName).find("inst"), std::string::npos);
  int32_t lid = 0;
  ASSERT_EQ(create_link("", 0, 0, 0, &lid), 0);

  // Link time: identity, lock, user identity, MAC address.
  const std::string oldIdn = command(lid, "DIAG:IDN?");
  ASSERT_EQ(oldIdn.rfind("ARX", 0), 0u);
  ASSERT_NE(oldIdn.find("6240"), std::string::npos);
  const bool locked = command(lid, "CAL:LOCK?") == "1";
  ASSERT_TRUE(locked);
  command(lid, "CAL:LOCK 0");
  const std::string userIdn = command(lid, "CAL:IDN?");
  ASSERT_NE(userIdn.rfind("Manufacturer", 0), 0u);
  char mac[13];
  std::memset(mac, ' ', 12);
  mac[12] = '\0';
  ASSERT_EQ(mac_address(0, mac), 0);
  EXPECT_STREQ(mac, "0050C2AB12CD");

  // Serial number text: the seven characters before the third comma.
  size_t third = 0;
  for (int i = 0; i < 3; ++i) third = oldIdn.find(',', third + (i > 0 ? 1 : 0));
  std::string serial = oldIdn.substr(third - 7, 7);
  serial.erase(0, serial.find_first_not_of(' '));
  ASSERT_EQ(serial, "123456");
  const size_t stop = oldIdn.find('.');
  const std::string revision = oldIdn.substr(stop - 2, 3) + "10";
  ASSERT_EQ(revision, "01.10");

  // The rewrite.
  command(lid, "DIAG:REV " + revision);
  command(lid, "DIAG:SN " + serial);
  ASSERT_EQ(mac_address(1, mac), 0);
  EXPECT_STREQ(mac, "0050C2AB12CD");
  command(lid, "*SAV 0");
  const std::string newIdn = command(lid, "DIAG:IDN?");
  EXPECT_EQ(newIdn, "ARX Electronics,6240, 123456,01.10 Ver 17.11.02");
  command(lid, "CAL:IDN " + userIdn);
  command(lid, "*SAV 0");
  command(lid, "CAL:DATE 24.05.01");
  command(lid, "CAL:LOCK 1");
  command(lid, "*SAV 0");
  int32_t errors = -1;
  int32_t values[270];
  ASSERT_EQ(errorLogger(&errors, values), 0);
  EXPECT_EQ(errors, 0);

  // Save and reboot, then find the unit again.
  ASSERT_EQ(commit_config(), 0);
  ASSERT_EQ(reboot(), 0);
  disconnectEth488();
  std::this_thread::sleep_for(150ms);
  lid = relink();
  ASSERT_NE(lid, 0);

  EXPECT_EQ(command(lid, "DIAG:IDN?"), newIdn);
  EXPECT_EQ(command(lid, "CAL:LOCK?"), "1");
  EXPECT_EQ(command(lid, "CAL:IDN?"), userIdn);
  char macAfter[13];
  std::memset(macAfter, ' ', 12);
  macAfter[12] = '\0';
  ASSERT_EQ(mac_address(0, macAfter), 0);
  EXPECT_STREQ(macAfter, mac);
}

}  // namespace
