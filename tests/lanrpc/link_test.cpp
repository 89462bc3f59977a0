// Links: the device name built from the address, the call's fields, the
// interface link's release, and names that do not fit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace {

using testsupport::NetnsSandbox;
using testsupport::ReceivedRecord;
using testsupport::SimUnit;

constexpr uint32_t kCreateLink = 10;
constexpr uint32_t kDestroyLink = 23;

// Copies, in arrival order, the core-channel records for one procedure; tests count them before
// and after a call to see what that call alone sent.
std::vector<ReceivedRecord> coreCalls(const SimUnit &unit, uint32_t procedure) {
  std::vector<ReceivedRecord> calls;
  for (auto &record : unit.received("core"))
    if (record.procedure() == procedure) calls.push_back(record);
  return calls;
}

// The name's length is the word at offset 56 and its characters start at 60; a record too short
// for that length gives a marker string, so the comparison fails readably instead of reading past
// the bytes.
std::string deviceNameOf(const ReceivedRecord &record) {
  const uint32_t length = record.word(56);
  if (record.bytes.size() < 60 + length) return "<short record>";
  return std::string(record.bytes.begin() + 60, record.bytes.begin() + 60 + length);
}

TEST(Links, DeviceNameFollowsTheAddressAndTheInterfaceName) {
  struct Case {
    std::vector<std::string> unitArgs;
    int32_t primary;
    int32_t secondary;
    std::optional<std::string> name;  // none: refused, nothing sent
  };
  // With an interface name set, primary 0 and 32 both give the bare name and nonzero addresses are
  // appended after commas; with --no-config the name follows only these values, and primary 32 is
  // refused before sending.
  const Case cases[] = {
      {{"--ifname", "gpib0"}, 0, 0, "gpib0"},
      {{"--ifname", "gpib0"}, 32, 0, "gpib0"},
      {{"--ifname", "gpib0"}, 5, 0, "gpib0,5"},
      {{"--ifname", "gpib0"}, 5, 3, "gpib0,5,3"},
      {{"--no-config"}, 0, 0, "inst0"},
      {{"--no-config"}, 40, 0, "inst8"},
      {{"--no-config"}, 33, 0, "GPIB"},
      {{"--no-config"}, 32, 0, std::nullopt},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.unitArgs[0] + " primary " + std::to_string(c.primary) + "," + std::to_string(c.secondary));
    NetnsSandbox net;
    SimUnit unit(c.unitArgs);
    ASSERT_TRUE(unit.ready()) << unit.error();
    ASSERT_NE(initEth488("127.0.0.1"), 0);
    // initEth488 may already have sent a create-link for the interface, so only the calls added
    // after this count belong to the create_link under test.
    const size_t before = coreCalls(unit, kCreateLink).size();
    // -7 is a sentinel that shows whether create_link wrote the id.
    int32_t lid = -7;
    const int32_t result = create_link("127.0.0.1", c.primary, c.secondary, 0, &lid);
    const auto calls = coreCalls(unit, kCreateLink);
    if (c.name) {
      EXPECT_EQ(result, 0);
      EXPECT_NE(lid, -7);
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(deviceNameOf(calls.back()), *c.name);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(lid, -7);
      EXPECT_EQ(calls.size(), before);
    }
    // Closes the connection so that the next case's initEth488 opens a new one to its own unit.
    disconnectEth488();
  }
}

TEST(Links, CallCarriesClientLockAndLengthFields) {
  NetnsSandbox net;
  SimUnit unit({"--ifname", "gpib0"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  ASSERT_EQ(initEth488("127.0.0.1"), 1);
  struct Case {
    int32_t lockTimeout;
    uint32_t lockDevice;
  };
  // The lock word follows the time-out: 2000 sends 1, and 0 sends 0.
  for (const Case c : {Case{2000, 1}, Case{0, 0}}) {
    int32_t lid = 0;
    ASSERT_EQ(create_link("127.0.0.1", 0, 0, c.lockTimeout, &lid), 0);
    const auto record = coreCalls(unit, kCreateLink).back();
    // A 5-character name: requested length 21, rounded to 24.
    EXPECT_EQ(record.word(0), 0x80000040u);
    ASSERT_EQ(record.bytes.size(), 4u + 40u + 24u);
    EXPECT_EQ(record.word(44), 1u);  // client id
    EXPECT_EQ(record.word(48), c.lockDevice);
    EXPECT_EQ(record.word(52), static_cast<uint32_t>(c.lockTimeout));
    EXPECT_EQ(record.word(56), 5u);
    // The five name bytes take offsets 60 to 64, so 65 is the first of three padding bytes up to
    // 68.
    EXPECT_EQ(record.bytes[65], 0);  // padding after the name
    destroy_link(lid);
  }
  disconnectEth488();
}

TEST(Links, InterfaceLinkIsReleasedByTheNextSuccessfulLink) {
  // Opened by the first link: the interface link survives it and goes
  // with the second.
  {
    NetnsSandbox net;
    SimUnit unit;
    ASSERT_TRUE(unit.ready()) << unit.error();
    int32_t first = 0, second = 0;
    ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &first), 0);
    // Without initEth488, the first create_link opens the interface link itself and releases
    // nothing yet.
    EXPECT_TRUE(coreCalls(unit, kDestroyLink).empty());
    ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &second), 0);
    const auto destroys = coreCalls(unit, kDestroyLink);
    ASSERT_EQ(destroys.size(), 1u);
    // The released id is the word at offset 44; it is neither user link, so it is the interface
    // link.
    const uint32_t released = destroys[0].word(44);
    EXPECT_NE(released, static_cast<uint32_t>(first));
    EXPECT_NE(released, static_cast<uint32_t>(second));
    disconnectEth488();
    EXPECT_EQ(coreCalls(unit, kDestroyLink).size(), 1u);  // nothing left to release
  }
  // Opened beforehand: the first link releases it.
  {
    NetnsSandbox net;
    SimUnit unit;
    ASSERT_TRUE(unit.ready()) << unit.error();
    ASSERT_EQ(initEth488("127.0.0.1"), 1);
    int32_t lid = 0;
    ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
    // initEth488 made the interface link, so the first successful create_link already releases it.
    EXPECT_EQ(coreCalls(unit, kDestroyLink).size(), 1u);
    disconnectEth488();
  }
}

TEST(Links, RefusedLinkLeavesTheIdAndReportsTheDeviceError) {
  NetnsSandbox net;
  SimUnit unit({"--ifname", "gpib0"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  int32_t lid = -7;
  // The unit's own error, 3, comes back instead of -1, and lid is not written.
  EXPECT_EQ(create_link("127.0.0.1", 31, 0, 0, &lid), 3);  // no such device: "gpib0,31"
  EXPECT_EQ(lid, -7);
  EXPECT_EQ(create_link("127.0.0.1", 0, 0, 0, nullptr), -1);
  disconnectEth488();
}

TEST(Links, ReleaseNeedsAnOpenConnection) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  // With no initEth488 and no link there is no connection, so destroy_link fails with -1 and the
  // unit records nothing.
  EXPECT_EQ(destroy_link(1), -1);
  EXPECT_TRUE(unit.received().empty());
}

TEST(Links, DeviceNamesOver63CharactersAreRefusedWithNothingSent) {
  // A unit whose interface name is longer than any name a client may write.
  NetnsSandbox net;
  SimUnit unit({"--ifname", std::string(70, 'g')});
  ASSERT_TRUE(unit.ready()) << unit.error();
  ASSERT_EQ(initEth488("127.0.0.1"), 1);
  int32_t lid = -7;
  // The name would be the 70-character interface name followed by ",5", past 63, so create_link
  // returns -1 before sending.
  EXPECT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), -1);
  EXPECT_EQ(lid, -7);
  // The interface's own name is also over 63, so initEth488 sends no create-link either, even
  // though it returns 1.
  EXPECT_TRUE(coreCalls(unit, kCreateLink).empty());  // not even the interface link
  disconnectEth488();
}

}  // namespace
