// Call framing that needs no peer: buffers, the header, the record mark.
#include <gtest/gtest.h>

#include <array>

#include "lanrpc.h"
#include "rpc/xdr.h"

namespace {

// Owns a call and reply buffer pair for one test and frees it when it goes out of scope.
// getRpcBuffers reports success with 1.
struct Buffers {
  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  Buffers() { EXPECT_EQ(getRpcBuffers(&call, &reply), 1); }
  ~Buffers() { freeRpcBuffers(&call, &reply); }
};

TEST(Framing, BuffersAreZeroFilledAndReleasedOnce) {
  uint8_t *call = nullptr;
  uint8_t *reply = nullptr;
  ASSERT_EQ(getRpcBuffers(&call, &reply), 1);
  for (int i = 0; i < LANRPC_CALL_BUFFER_SIZE; ++i) ASSERT_EQ(call[i], 0);
  for (int i = 0; i < LANRPC_REPLY_BUFFER_SIZE; ++i) ASSERT_EQ(reply[i], 0);
  freeRpcBuffers(&call, &reply);
  EXPECT_EQ(call, nullptr);
  EXPECT_EQ(reply, nullptr);
  // freeRpcBuffers nulled both pointers, so a second call has nothing to free.
  freeRpcBuffers(&call, &reply);  // nulled pointers: nothing happens
  freeRpcBuffers(nullptr, nullptr);
}

// Worked: the mark is 0x80000000 plus 40 plus the argument length rounded up to a multiple of 4.
// So 5 gives 8 + 40 = 0x30, and 132 gives 172 = 0xAC.
TEST(Framing, RecordMarkRoundsTheArgumentLengthUp) {
  struct Case {
    int32_t argLength;
    uint32_t mark;
  };
  for (const Case c : {Case{0, 0x80000028}, Case{1, 0x8000002C}, Case{5, 0x80000030}, Case{16, 0x80000038},
                       Case{21, 0x80000040}, Case{132, 0x800000AC}}) {
    Buffers b;
    setupRPC(b.call, 0x0607AF, 1, 10, c.argLength);
    EXPECT_EQ(lanrpc::getWord(b.call), c.mark) << "argument length " << c.argLength;
  }
}

TEST(Framing, HeaderCarriesCounterProgramAndNullCredentials) {
  Buffers b;
  // 0x44 = 40 + 28. The next words are the xid, 0 for a call, RPC version 2, then program, version
  // and procedure, followed by four zero words for null credentials and verifier.
  setupRPC(b.call, 1515151515u, 1, 10003, 28);
  const std::array<uint32_t, 11> expected = {0x80000044, 0 /* xid of a fresh library */, 0, 2, 1515151515u, 1, 10003,
                                             0, 0, 0, 0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lanrpc::getWord(b.call + 4 * i), expected[i]) << "word " << i;
}

TEST(Framing, NothingIsSentOnAClosedChannel) {
  Buffers b;
  setupRPC(b.call, 100000, 2, 3, 16);
  // A descriptor of -1 gives code 3 from sending, from receiving and from the combined exchange
  // alike.
  EXPECT_EQ(putRpcMsg(-1, b.call), 3);
  EXPECT_EQ(getRpcReply(-1, b.reply), 3);
  EXPECT_EQ(rpcCommunicate(-1, b.call, b.reply), 3);
}

// The return value is the bound that held before the call. The -1 refusals leave it unchanged, so
// 30000 still comes back before 250 replaces it.
TEST(Framing, ReplyTimeoutBoundRefusesNonPositiveValues) {
  EXPECT_EQ(setReplyTimeout(0), -1);
  EXPECT_EQ(setReplyTimeout(-5), -1);
  EXPECT_EQ(setReplyTimeout(250), 30000);
  EXPECT_EQ(setReplyTimeout(1000), 250);
}

TEST(Framing, DisconnectWithoutConnectionReportsTheCleanUpFailure) {
  // With no connection open, disconnecting returns -1 and leaves all four socket globals at -1.
  EXPECT_EQ(disconnectEth488(), -1);
  for (int32_t channel : {rpcSock, coreSock, abortSock, configSock}) EXPECT_EQ(channel, -1);
}

}  // namespace
