// The listener search against the unit's simulated bus: instruments at
// primary addresses and at secondary addresses only, the gateway's own
// address, refusals, the room for results, and the probe bytes as the unit
// received them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linked_unit.hpp"

namespace {

using testlink::LinkedUnit;
using testsupport::ReceivedRecord;

constexpr uint32_t kDeviceLock = 18;
constexpr uint32_t kDeviceUnlock = 19;
constexpr uint32_t kDocmd = 22;
constexpr uint32_t kSendCommand = 0x20000;

// The gateway at bus address 3; instruments at 5 and 12, at 9 only with
// secondary addresses 2 and 4, at 17 only with secondary address 30.
const std::vector<std::string> kBus = {"--bus-address", "3",    "--instrument", "5",    "--instrument", "12",
                                       "--instrument",  "9,2",  "--instrument", "9,4",  "--instrument", "17,30"};

// The command bytes of every sendCmd the unit received since `from`.
std::vector<std::string> commandsSince(LinkedUnit &u, size_t from) {
  // Only docmd records whose word at offset 60 equals kSendCommand count; the byte count is the
  // word at 72, and the bytes follow from 76.
  std::vector<std::string> commands;
  const auto records = u.unit().received("core");
  for (size_t i = from; i < records.size(); ++i) {
    const ReceivedRecord &r = records[i];
    if (r.procedure() != kDocmd || r.word(60) != kSendCommand) continue;
    const uint32_t length = r.word(72);
    commands.emplace_back(r.bytes.begin() + 76, r.bytes.begin() + 76 + length);
  }
  return commands;
}

std::vector<int16_t> search(int32_t lid, std::vector<int16_t> addresses, int32_t maxResults, int32_t &result) {
  // One slot beyond maxResults is added, and every slot is filled with 0x5555, so any slot the
  // search leaves unwritten, or a write past its room, shows up in the comparison.
  std::vector<int16_t> results(static_cast<size_t>(maxResults) + 1, 0x5555);
  result = findListeners(lid, addresses.data(), results.data(), maxResults);
  return results;
}

TEST(ListenerSearch, FindsInstrumentsAsTheBusAnswers) {
  LinkedUnit u(kBus);
  ASSERT_TRUE(u.ready());
  struct Case {
    const char *name;
    std::vector<int16_t> addresses;
    int32_t maxResults;
    int32_t result;
    std::vector<int16_t> results;  // what the search wrote, terminator included
    size_t commands;               // sendCmd calls it made
  };
  // A secondary find puts 0x60 plus the secondary in the high byte and the primary in the low
  // byte: 9 with 2 gives 0x6209, and 17 with 30 gives 0x7E11. In the list case, 4 costs 1 command,
  // 5 and 12 cost 2 each, 3 costs none, and 9 and 17 cost 33 each.
  const Case cases[] = {
      {"primary address", {5, -1}, 4, 0, {5, -1}, 2},
      {"secondary address only", {17, -1}, 4, 0, {0x7E11, -1}, 2 + 31},
      {"two secondary addresses", {9, -1}, 4, 0, {0x6209, 0x6409, -1}, 2 + 31},
      {"nothing there", {4, -1}, 4, 0, {-1}, 1},
      {"the gateway's own address: no bus traffic", {3, -1}, 4, 0, {-1}, 0},
      {"a list", {4, 5, 3, 9, 12, 17, -1}, 8, 0, {5, 0x6209, 0x6409, 12, 0x7E11, -1}, 1 + 2 + 33 + 2 + 33},
      {"room for two: the search stops", {5, 9, 12, -1}, 2, 0, {5, 0x6209, -1}, 2 + 33},
      {"room for one inside a secondary scan", {9, -1}, 1, 0, {0x6209, -1}, 33},
      {"no room: no probing", {5, -1}, 0, 0, {-1}, 0},
      {"address out of range", {31, -1}, 4, -2, {-1}, 0},
      {"negative address after a find", {5, -7, 12, -1}, 4, -2, {5, -1}, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = u.count("core");
    int32_t result = 0;
    auto results = search(u.lid(), c.addresses, c.maxResults, result);
    EXPECT_EQ(result, c.result);
    // Only the expected slots are compared. The -1 terminator is still written after a -2 failure,
    // right after the last find.
    results.resize(c.results.size());
    EXPECT_EQ(results, c.results);
    EXPECT_EQ(commandsSince(u, before).size(), c.commands);
    const auto records = u.unit().received("core");
    // Every search, even one with no bus traffic, is wrapped in a lock and an unlock, so at least
    // two records are added.
    ASSERT_GT(records.size(), before + 1);
    EXPECT_EQ(records[before].procedure(), kDeviceLock);
    EXPECT_EQ(records[before].word(48), 1u) << "waitlock";
    EXPECT_EQ(records[before].word(52), 2000u) << "lock time-out";
    EXPECT_EQ(records.back().procedure(), kDeviceUnlock) << "the lock is released";
  }
}

TEST(ListenerSearch, ProbeBytes) {
  LinkedUnit u(kBus);
  ASSERT_TRUE(u.ready());
  size_t before = u.count("core");
  int32_t result = 0;
  search(u.lid(), {9, -1}, 4, result);
  const auto commands = commandsSince(u, before);
  ASSERT_EQ(commands.size(), 33u);
  // These four bytes, then one byte of 0x60 plus k for each k from 0 to 30, skipping 3, the
  // gateway's bus address.
  std::string group = "\x3F\x5F\x43\x29";
  for (char k = 0; k <= 30; ++k)
    if (k != 3) group += static_cast<char>(0x60 + k);
  EXPECT_EQ(commands[0], group) << "every secondary address but the gateway's own";
  // Next comes the primary probe alone, then one command per secondary from 0x60 to 0x7E, 33
  // commands in all.
  EXPECT_EQ(commands[1], "\x3F\x5F\x43\x29");
  EXPECT_EQ(commands[2], "\x3F\x5F\x43\x29\x60");
  EXPECT_EQ(commands[32], "\x3F\x5F\x43\x29\x7E");

  struct Case {
    int32_t primary, secondary;
    std::string bytes;
    int32_t present;
  };
  // Each call sends one command, ending in 0x20 plus the primary (0x27 for 7), with 0x60 plus the
  // secondary appended when one is given. 9 alone is absent because 9 answers only at secondary
  // addresses.
  const Case cases[] = {
      {7, 0, "\x5F\x3F\x43\x27", 0},
      {7, 4, "\x5F\x3F\x43\x27\x64", 0},
      {5, 0, "\x5F\x3F\x43\x25", 1},
      {9, 4, "\x5F\x3F\x43\x29\x64", 1},
      {9, 0, "\x5F\x3F\x43\x29", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bytes.size() == 5 ? "with a secondary address" : "primary address");
    before = u.count("core");
    int32_t present = -1;
    EXPECT_EQ(devPresent(u.lid(), &present, c.primary, c.secondary), 0);
    EXPECT_EQ(present, c.present) << c.primary << "," << c.secondary;
    EXPECT_EQ(commandsSince(u, before), std::vector<std::string>{c.bytes});
  }
}

TEST(ListenerSearch, RefusalsAndFailures) {
  int16_t results[2] = {0x5555, 0x5555};
  const int16_t list[] = {5, -1};
  int32_t present = 7;
  // Handle 1 is used with no unit and no connection yet, so both calls fail with -1.
  EXPECT_EQ(findListeners(1, list, results, 1), -1) << "no gateway connection: the lock fails";
  EXPECT_EQ(results[0], 0x5555) << "results untouched";
  EXPECT_EQ(devPresent(1, &present, 5, 0), -1);

  LinkedUnit u(kBus);
  ASSERT_TRUE(u.ready());
  const size_t before = u.count("core");
  // Out-of-range addresses give -2, and null pointers or a negative room give -1, all before any
  // record is sent; present keeps 7.
  EXPECT_EQ(devPresent(u.lid(), &present, 31, 0), -2);
  EXPECT_EQ(devPresent(u.lid(), &present, 5, 31), -2);
  EXPECT_EQ(devPresent(u.lid(), nullptr, 5, 0), -1);
  EXPECT_EQ(findListeners(u.lid(), nullptr, results, 1), -1);
  EXPECT_EQ(findListeners(u.lid(), list, results + 1, -1), -1) << "a negative room";
  EXPECT_EQ(results[1], 0x5555) << "no terminator written";
  EXPECT_EQ(u.count("core"), before) << "nothing sent";
  EXPECT_EQ(present, 7);

  int32_t other = 0;
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &other), 0);
  ASSERT_EQ(device_lock(other, 0, 0), 0);
  // The reply time-out is raised above the 2000 ms lock time-out that the search requests, and the
  // other link's lock makes the unit's status, 11, come back.
  setReplyTimeout(5000);
  EXPECT_EQ(findListeners(u.lid(), list, results, 1), 11) << "the interface is locked by another link";
  EXPECT_EQ(results[0], 0x5555);
}

}  // namespace

namespace {

TEST(ListenerSearch, FailureInsideASecondaryScanIsReported) {
  // The first seven device commands are answered (in fragments), the
  // eighth, the scan's first command bytes, is turned away.
  std::vector<std::string> args = kBus;
  // Both faults target docmd, procedure 22, on the core channel.
  for (const char *fault : {"fragmented:core:22:7", "accept-status=1:core:22:1"}) {
    args.push_back("--fault");
    args.push_back(fault);
  }
  LinkedUnit u(args);
  ASSERT_TRUE(u.ready());
  int32_t result = 0;
  auto results = search(u.lid(), {9, -1}, 4, result);
  // The status is kept even though the 31 single probes after the failure succeed.
  EXPECT_EQ(result, 4) << "the failure is not lost behind the later probes";
  results.resize(3);
  EXPECT_EQ(results, (std::vector<int16_t>{0x6209, 0x6409, -1})) << "the scan went on";
  // The lock is released on the failing path too.
  EXPECT_EQ(u.last("core").procedure(), kDeviceUnlock);
}

}  // namespace
