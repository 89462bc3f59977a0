// A unit that answers wrongly on purpose: a reply sent twice, a reply for
// another call, replies that stop early, a unit that stops reading. No call
// ever takes an answer meant for another, and no short reply counts as done.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "lanrpc.h"
#include "linked_unit.hpp"
#include "sim_unit.hpp"

namespace {

using testlink::LinkedUnit;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

// Links again after a fault took a channel: create_link opens afresh.
int32_t relinkAfterFault() {
  int32_t lid = 0;
  EXPECT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
  return lid;
}

TEST(HostileReply, AReplySentTwiceNeverAnswersTheNextCall) {
  LinkedUnit u({"--fault", "twice:config:6:1"});
  ASSERT_TRUE(u.ready());
  int32_t first = -7;
  ASSERT_EQ(comm_timeout(0, &first), 0);
  // The duplicate of that answer is in the stream (or arrived with it):
  // the next read must fail, its value untouched, and the channel is gone
  // before any later call could take the stray reply as its own.
  int32_t value = -7;
  const int32_t next = comm_timeout(0, &value);
  EXPECT_TRUE(next == -1 || next == 6) << next;
  EXPECT_EQ(value, -7);
  EXPECT_EQ(configSock, -1);
  EXPECT_EQ(comm_timeout(0, &value), 6);
  relinkAfterFault();
  EXPECT_EQ(comm_timeout(0, &value), 0);
  EXPECT_EQ(value, first);
}

TEST(HostileReply, StrayStatusByteReplyIsNeverTakenForReadData) {
  LinkedUnit u({"--fault", "twice:core:13:1"});
  ASSERT_TRUE(u.ready());
  int16_t status = 0;
  ASSERT_EQ(device_readstb(u.lid(), &status), 0);
  // The stray status-byte reply is in the stream before anything else.
  const int32_t written = device_write(u.lid(), LANRPC_FLAG_END, "*IDN?\n");
  char buffer[256];
  int32_t count = sizeof buffer;
  const int32_t read = device_read(u.lid(), LANRPC_FLAG_TERMCHRSET, buffer, &count, '\n');
  // Neither call may succeed on the stray reply: one of them fails, and
  // a read that reports success delivers the data.
  EXPECT_FALSE(written == 0 && read == 0 && count == 0);
  EXPECT_NE(written, 0);
  EXPECT_EQ(coreSock, -1);
  // After a new link the query is answered with its data.
  const int32_t lid = relinkAfterFault();
  ASSERT_EQ(device_write(lid, LANRPC_FLAG_END, "*IDN?\n"), 0);
  count = sizeof buffer;
  ASSERT_EQ(device_read(lid, LANRPC_FLAG_TERMCHRSET, buffer, &count, '\n'), 0);
  EXPECT_GT(count, 10);
}

TEST(HostileReply, AReplyForTheNextXidIsRejectedAndClosesTheChannel) {
  LinkedUnit u({"--fault", "next-xid:config:7:1"});
  ASSERT_TRUE(u.ready());
  char name[33] = "untouched";
  EXPECT_EQ(hostname(0, name), -1);
  EXPECT_STREQ(name, "untouched");
  EXPECT_EQ(configSock, -1);
  relinkAfterFault();
  EXPECT_EQ(hostname(0, name), 0);
  EXPECT_STREQ(name, "unit6240");
}

// One operation whose reply the unit cuts short, and whether the caller's
// data stayed untouched.
struct CutCase {
  const char *name;
  const char *program;
  int procedure;
  std::vector<int> cuts;  // bytes of results left after the reply header
  int32_t rejected;       // the result of a short reply
  std::function<int32_t(int32_t lid, bool &untouched)> run;
};

const std::vector<CutCase> &cutCases() {
  static const std::vector<CutCase> cases = {
      {"commit_config", "config", 22, {0, 3}, -1, [](int32_t, bool &untouched) {
         untouched = true;
         return commit_config();
       }},
      {"comm_timeout", "config", 6, {0, 3, 4, 7}, -1, [](int32_t, bool &untouched) {
         int32_t value = -7;
         const int32_t result = comm_timeout(0, &value);
         untouched = value == -7;
         return result;
       }},
      {"idnReply", "config", 25, {0, 3, 4}, 4, [](int32_t, bool &untouched) {
         char text[128] = "untouched";
         const int32_t result = idnReply(text);
         untouched = text[0] == '\0';  // a failed read leaves the text empty
         return result;
       }},
      {"errorLogger", "config", 26, {0, 3, 4}, 4, [](int32_t, bool &untouched) {
         int32_t count = 9;
         int32_t values[8] = {};
         const int32_t result = errorLogger(&count, values);
         untouched = count == 0;  // a failed read reports no values
         return result;
       }},
      {"mac_address", "config", 10002, {0, 3, 4}, -1, [](int32_t, bool &untouched) {
         char text[13] = "untouched";
         const int32_t result = mac_address(0, text);
         untouched = std::string(text) == "untouched";
         return result;
       }},
      {"device_readstb", "core", 13, {0, 3, 4}, 4, [](int32_t lid, bool &untouched) {
         int16_t status = 77;
         const int32_t result = device_readstb(lid, &status);
         untouched = status == 77;
         return result;
       }},
      {"device_write", "core", 11, {0, 3, 4}, 4, [](int32_t lid, bool &untouched) {
         untouched = true;
         return device_write(lid, LANRPC_FLAG_END, "*CLS\n");
       }},
      {"device_read", "core", 12, {0, 4, 8}, 4, [](int32_t lid, bool &untouched) {
         char buffer[64] = "untouched";
         int32_t count = sizeof buffer;
         EXPECT_EQ(device_write(lid, LANRPC_FLAG_END, "*IDN?\n"), 0);  // something to read
         const int32_t result = device_read(lid, 0, buffer, &count, 0);
         untouched = count == 0 && std::string(buffer) == "untouched";
         if (result == 0) device_clear(lid);
         return result;
       }},
      {"queryBusStatus", "core", 22, {0, 3, 4}, 4, [](int32_t lid, bool &untouched) {
         int32_t value = -7;
         const int32_t result = queryBusStatus(lid, 1, &value);
         untouched = value == -7;
         return result;
       }},
  };
  return cases;
}

TEST(HostileReply, RepliesThatStopEarlyAreRejectedWithNothingTaken) {
  for (const CutCase &c : cutCases()) {
    for (int cut : c.cuts) {
      SCOPED_TRACE(std::string(c.name) + " cut after " + std::to_string(cut) + " bytes");
      const std::string fault = "cut=" + std::to_string(cut) + ":" + c.program + ":" + std::to_string(c.procedure) + ":1";
      LinkedUnit u({"--fault", fault});
      ASSERT_TRUE(u.ready());
      bool untouched = false;
      EXPECT_EQ(c.run(u.lid(), untouched), c.rejected);
      EXPECT_TRUE(untouched);
      // The short record was read whole: the stream is in step.
      bool again = false;
      EXPECT_EQ(c.run(u.lid(), again), 0);
    }
  }
}

TEST(HostileReply, ALinkReplyThatStopsEarlyGivesNoLinkId) {
  for (int cut : {0, 3, 8, 12}) {
    SCOPED_TRACE(cut);
    NetnsSandbox net;
    // Without the configuration program the client's link is the first.
    SimUnit unit({"--no-config", "--fault", "cut=" + std::to_string(cut) + ":core:10:1"});
    ASSERT_TRUE(unit.ready()) << unit.error();
    int32_t lid = 12345;
    EXPECT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 4);
    EXPECT_EQ(lid, 12345);
    EXPECT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 0);
    EXPECT_NE(lid, 12345);
    disconnectEth488();
  }
}

TEST(HostileReply, AUnitThatStopsReadingCostsOneReplyBound) {
  LinkedUnit u({"--fault", "stop-reading:config:10003:1"});
  ASSERT_TRUE(u.ready());
  const std::string image = testing::TempDir() + "/hostile-image.bin";
  {
    std::string bytes(327679, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    FILE *file = std::fopen(image.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  setReplyTimeout(300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(flash_file(100, image.c_str()), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(configSock, -1);
  std::remove(image.c_str());
}

TEST(HostileReply, ASendToAPeerThatTakesNothingEndsAtTheBound) {
  // A peer whose window is full: the caller's socket is stuffed first, so
  // the call cannot go out at all.
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const int small = 4096;
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  char junk[4096] = {};
  while (send(pair[0], junk, sizeof junk, MSG_DONTWAIT) > 0) {
  }
  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  ASSERT_EQ(getRpcBuffers(&call, &reply), 1);
  setupRPC(call, 1515151515, 1, 7, 11);
  setReplyTimeout(200);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rpcCommunicate(pair[0], call, reply), 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  freeRpcBuffers(&call, &reply);
  close(pair[0]);
  close(pair[1]);
}

}  // namespace
