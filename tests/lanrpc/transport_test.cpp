// The record-marked exchange against a unit that misbehaves on purpose:
// each transport code, the transaction counter's rules, the reply bound,
// fragmented and oversized replies, and the stream staying in step.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace {

using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr uint32_t kConfigProgram = 1515151515;
constexpr uint32_t kHostname = 7;

// One host-name read built and exchanged with the exported framing calls.
struct RawHostnameRead {
  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  RawHostnameRead() { EXPECT_EQ(getRpcBuffers(&call, &reply), 1); }
  ~RawHostnameRead() { freeRpcBuffers(&call, &reply); }
  int32_t exchange() {
    setupRPC(call, kConfigProgram, 1, kHostname, 11);  // direction 0, empty text: zero words
    return rpcCommunicate(configSock, call, reply);
  }
  std::string text() const {
    const uint32_t length = (uint32_t{reply[32]} << 24) | (uint32_t{reply[33]} << 16) | (uint32_t{reply[34]} << 8) | reply[35];
    return std::string(reinterpret_cast<const char *>(reply + 36), std::min<uint32_t>(length, 64));
  }
};

// A unit with one fault on its first host-name call, connected.
struct FaultyUnit {
  NetnsSandbox net;
  SimUnit unit;
  explicit FaultyUnit(const std::string &fault) : unit({"--fault", fault + ":config:7:1"}) {
    EXPECT_TRUE(net.ok()) << net.error();
    EXPECT_TRUE(unit.ready()) << unit.error();
    EXPECT_EQ(initEth488("127.0.0.1"), 1);
  }
  ~FaultyUnit() { disconnectEth488(); }
  std::vector<testsupport::ReceivedRecord> hostnameCalls() const {
    std::vector<testsupport::ReceivedRecord> calls;
    for (auto &record : unit.received("config"))
      if (record.procedure() == kHostname) calls.push_back(record);
    return calls;
  }
};

TEST(Transport, EachFaultGivesItsCodeAndTheNextCallIsAnsweredInStep) {
  struct Case {
    const char *fault;
    int32_t code;
    bool channelSurvives;  // else: closed, and the connection is opened afresh by the next link
  };
  const Case cases[] = {
      {"close-after-mark", 3, false},
      {"close", 3, false},
      {"wrong-xid", 4, false},  // the stream is out of step
      {"accept-status=1", 4, true},
      {"oversized", 4, true},
      {"fragmented", 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault);
    FaultyUnit u(c.fault);
    RawHostnameRead raw;
    EXPECT_EQ(raw.exchange(), c.code);
    if (c.code == 0) {
      EXPECT_EQ(raw.text(), "unit6240");
    }
    ASSERT_EQ(configSock != -1, c.channelSurvives);
    char name[33] = "untouched";
    if (!c.channelSurvives) {
      EXPECT_EQ(hostname(0, name), 6);
      int32_t lid = 0;
      ASSERT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 0);
      ASSERT_NE(configSock, -1);
    }
    // Everything of the faulty reply was consumed: the next one is read whole.
    EXPECT_EQ(hostname(0, name), 0);
    EXPECT_STREQ(name, "unit6240");
  }
}

TEST(Transport, SilentUnitGivesSocketErrorWithinTheBoundAndClosesTheChannel) {
  FaultyUnit u("silence");
  setReplyTimeout(300);
  RawHostnameRead raw;
  EXPECT_EQ(raw.exchange(), 2);
  EXPECT_EQ(configSock, -1);
  // A late reply can no longer be taken for the answer to the next call.
  char name[33] = "untouched";
  EXPECT_EQ(hostname(0, name), 6);
  EXPECT_STREQ(name, "untouched");
  EXPECT_NE(coreSock, -1);  // other channels are not affected
}

TEST(Transport, RejectedXidKeepsTheCounterAndOtherRejectionsAdvanceIt) {
  struct Case {
    const char *fault;
    bool repeatsXid;
  };
  for (const Case c : {Case{"wrong-xid", true}, Case{"accept-status=1", false}}) {
    SCOPED_TRACE(c.fault);
    FaultyUnit u(c.fault);
    char name[33];
    EXPECT_EQ(hostname(0, name), -1);
    // A wrong xid closed the channel: the next link opens the connection
    // afresh, and its first call (a portmapper look-up) is the next one.
    int32_t lid = 0;
    ASSERT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 0);
    const auto records = u.unit.received();
    size_t rejected = records.size();
    for (size_t i = 0; i < records.size(); ++i)
      if (records[i].channel == "config" && records[i].procedure() == kHostname) rejected = i;
    ASSERT_LT(rejected + 1, records.size());
    EXPECT_EQ(records[rejected + 1].xid(), c.repeatsXid ? records[rejected].xid() : records[rejected].xid() + 1);
  }
}

TEST(Transport, OneCounterRunsAcrossEveryChannelFromZero) {
  NetnsSandbox net;
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  int32_t lid = 0;
  ASSERT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 0);
  ASSERT_EQ(destroy_link(lid), 0);
  disconnectEth488();
  // Portmapper look-ups of the core and configuration programs, the
  // interface name, the interface link, the client's link, its release,
  // the interface link's release.
  const auto records = unit.received();
  const std::vector<std::pair<std::string, uint32_t>> expected = {
      {"pmap-tcp", 3}, {"pmap-tcp", 3}, {"config", 1}, {"core", 10}, {"core", 10}, {"core", 23}, {"core", 23}};
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(records[i].channel, expected[i].first) << i;
    EXPECT_EQ(records[i].procedure(), expected[i].second) << i;
    EXPECT_EQ(records[i].xid(), i) << i;
  }
}

}  // namespace
