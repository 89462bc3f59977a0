// The gateway's bus commands against the simulated unit: the device command
// call as the unit received it, what the unit's bus reports back, refusals
// and failed exchanges.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "linked_unit.hpp"

namespace {

using testlink::Bytes;
using testlink::LinkedUnit;

// Procedure number that every bus command in this file arrives as on the core channel; each case
// checks it against the recorded call.
constexpr uint32_t kDocmd = 22;

// The fixed part of a device command call: lid, flags, I/O time-out, lock
// time-out, command, network order, datasize.
Bytes docmd(int32_t lid, uint32_t cmd, uint32_t datasize) {
  Bytes b;
  // The seven words are lid, flags 0, I/O time-out 3000, lock time-out 0, the command, network
  // order 1 and the datasize. Each case then appends the data length word and the data bytes, so
  // the datasize word and the data length can differ: setREN sends datasize 1 with four data
  // bytes.
  b.words({static_cast<uint32_t>(lid), 0, 3000, 0, cmd, 1, datasize});
  return b;
}

TEST(BusCommands, CallsCarryCommandDataAndRequestedLength) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const int32_t lid = u.lid();
  int32_t value = -1;
  // 128 bytes is the longest text sendCmd accepts; CommandBytesOutOfRangeAreNotSent shows that 129
  // is refused.
  const std::string maxCommand(128, '?');
  struct Case {
    const char *name;
    std::function<int32_t()> call;
    uint32_t mark;
    Bytes arguments;
  };
  // The mark's top bit flags the last fragment, and its low 31 bits give the record length after
  // the mark. For example, 0x80000050 is 80 bytes and 0x800000CC is 204 bytes. Values are reduced
  // to flags: setATN 5 and setREN 7 both send 1, and setBusAddress 21 sends 0x0015.
  const Case cases[] = {
      {"queryBusStatus REN", [&] { return queryBusStatus(lid, 1, &value); }, 0x80000050,
       docmd(lid, 0x20001, 2).word(2).raw({0x00, 0x01}).padTo(40)},
      {"busAddress", [&] { return busAddress(lid, &value); }, 0x80000050,
       docmd(lid, 0x20001, 2).word(2).raw({0x00, 0x08}).padTo(40)},
      {"sendIFC", [&] { return sendIFC(lid); }, 0x80000050, docmd(lid, 0x20010, 0).word(0).padTo(40)},
      {"sendCmd one byte", [&] { return sendCmd(lid, "?"); }, 0x8000004C,
       docmd(lid, 0x20000, 1).word(1).raw({'?', 0, 0, 0})},
      {"sendCmd 128 bytes", [&] { return sendCmd(lid, maxCommand.c_str()); }, 0x800000CC,
       docmd(lid, 0x20000, 1).word(128).text(maxCommand).padTo(164)},
      {"setATN 5", [&] { return setATN(lid, 5); }, 0x80000050,
       docmd(lid, 0x20002, 1).word(2).raw({0x00, 0x01}).padTo(40)},
      {"setATN 0", [&] { return setATN(lid, 0); }, 0x80000050,
       docmd(lid, 0x20002, 1).word(2).raw({0x00, 0x00}).padTo(40)},
      {"setREN 7", [&] { return setREN(lid, 7); }, 0x80000050,
       docmd(lid, 0x20003, 1).word(4).raw({0x00, 0x00, 0x00, 0x01}).padTo(40)},
      {"setBusAddress 21", [&] { return setBusAddress(lid, 21); }, 0x80000050,
       docmd(lid, 0x2000A, 1).word(2).raw({0x00, 0x15}).padTo(40)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    // u.last("core") is the most recent record the unit received on the core channel, so each case
    // must run its call before the checks read it.
    const auto record = u.last("core");
    EXPECT_EQ(record.word(0), c.mark);
    EXPECT_EQ(record.procedure(), kDocmd);
    EXPECT_EQ(testlink::argumentsOf(record), c.arguments.bytes());
  }
}

TEST(BusCommands, UnitBusFollowsTheCommands) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const int32_t lid = u.lid();
  int32_t value = -1;

  // Each query reads back the state that the call before it set on the simulated bus, so the order
  // of these pairs matters.
  ASSERT_EQ(setREN(lid, 1), 0);
  ASSERT_EQ(queryBusStatus(lid, LANRPC_BUS_REN, &value), 0);
  EXPECT_EQ(value, 1);
  ASSERT_EQ(setREN(lid, 0), 0);
  ASSERT_EQ(queryBusStatus(lid, LANRPC_BUS_REN, &value), 0);
  EXPECT_EQ(value, 0);

  ASSERT_EQ(setBusAddress(lid, 21), 0);
  ASSERT_EQ(busAddress(lid, &value), 0);
  EXPECT_EQ(value, 21);

  // With no listeners on the bus nothing holds NDAC.
  value = -1;
  ASSERT_EQ(queryBusStatus(lid, LANRPC_BUS_NDAC, &value), 0);
  EXPECT_EQ(value, 0);
}

// The unit refuses address 31 and status code 99 with its error code 5, and a refused query leaves
// the output value untouched.
TEST(BusCommands, UnitRefusalsComeBackAsItsErrorCode) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  int32_t value = 1234;
  EXPECT_EQ(setBusAddress(u.lid(), 31), 5);
  EXPECT_EQ(queryBusStatus(u.lid(), 99, &value), 5);
  EXPECT_EQ(value, 1234);
  EXPECT_EQ(sendIFC(u.lid() + 1), 4);  // no such link

  int32_t other = 0;
  // The second link takes the device lock, so the first link's setATN gets the unit's lock error
  // 11 instead of succeeding.
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &other), 0);
  ASSERT_EQ(device_lock(other, 0, 0), 0);
  EXPECT_EQ(setATN(u.lid(), 1), 11);  // the interface is locked by the other link
}

TEST(BusCommands, CommandBytesOutOfRangeAreNotSent) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  // Comparing the core record count before and after shows that every refusal here is made before
  // any call is sent.
  const size_t before = u.count("core");
  EXPECT_EQ(sendCmd(u.lid(), ""), -1);
  EXPECT_EQ(sendCmd(u.lid(), std::string(129, 'A').c_str()), -1);
  EXPECT_EQ(sendCmd(u.lid(), nullptr), -1);
  int32_t *noValue = nullptr;
  EXPECT_EQ(queryBusStatus(u.lid(), 1, noValue), -1);
  EXPECT_EQ(u.count("core"), before);
}

// No LinkedUnit is made here, so no connection is open and each member returns -1 without sending.
TEST(BusCommands, EveryMemberNeedsTheGatewayConnection) {
  int32_t value = 0;
  EXPECT_EQ(queryBusStatus(1, 1, &value), -1);
  EXPECT_EQ(sendIFC(1), -1);
  EXPECT_EQ(sendCmd(1, "?"), -1);
  EXPECT_EQ(setATN(1, 1), -1);
  EXPECT_EQ(setREN(1, 1), -1);
  EXPECT_EQ(busAddress(1, &value), -1);
  EXPECT_EQ(setBusAddress(1, 3), -1);
}

TEST(BusCommands, FailedExchangesGiveTheTransportCode) {
  LinkedUnit u({"--fault", "silence:core:22:1"});
  ASSERT_TRUE(u.ready());
  // A short reply bound keeps the test from waiting long on the silent unit.
  setReplyTimeout(200);
  int32_t value = 77;
  // The unit never answers: the reply time-out closes the core channel.
  EXPECT_EQ(queryBusStatus(u.lid(), 1, &value), 2);
  EXPECT_EQ(value, 77);
  EXPECT_EQ(coreSock, -1);
  // Once the core channel is closed, sendIFC reports 3 while setREN reports -1.
  EXPECT_EQ(sendIFC(u.lid()), 3);
  EXPECT_EQ(setREN(u.lid(), 1), -1);  // its call could not be sent
}

}  // namespace
