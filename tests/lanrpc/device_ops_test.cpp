// Device operations against the simulated unit: the calls as it received
// them, the data and counts that come back, the unit's errors, refusals and
// failed exchanges.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "linked_unit.hpp"

namespace {

using testlink::Bytes;
using testlink::LinkedUnit;

// The text the simulated unit answers to DIAG:IDN?; ReadStoresWhatFitsAndCountsIt rebuilds it from
// two reads.
constexpr char kIdentity[] = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02\n";

// Reads once with `flags` and `termChar` into a buffer of `room` bytes.
struct Read {
  // The device_read result code, the stored bytes (the first count bytes of the buffer), and the
  // count the call left.
  int32_t result;
  std::string data;
  int32_t count;
};
// count goes in as the room and comes back as the number of bytes stored. The buffer has eight
// extra '#' guard bytes past the room, and they must stay untouched. A negative count is clamped
// to 0, so substr never gets a huge length.
Read readOnce(int32_t lid, int32_t room, int32_t flags = LANRPC_FLAG_TERMCHRSET, char termChar = '\n') {
  std::string buffer(static_cast<size_t>(room) + 8, '#');
  int32_t count = room;
  const int32_t result = device_read(lid, flags, buffer.data(), &count, termChar);
  EXPECT_EQ(buffer.substr(static_cast<size_t>(room)), std::string(8, '#')) << "written past the room";
  return {result, buffer.substr(0, static_cast<size_t>(std::max(count, 0))), count};
}

TEST(DeviceOps, WriteSendsTheTextWithItsLengthAndPadding) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "DIAG:IDN?\n"), 0);
  const auto record = u.last("core");
  EXPECT_EQ(record.bytes.size(), 80u);
  EXPECT_EQ(record.word(0), 0x8000004Cu);
  EXPECT_EQ(record.procedure(), 11u);
  // The words are lid, I/O time-out 3000, lock time-out 1000, flags 8 and text length 10. The text
  // follows. The whole record is 80 bytes, which matches the mark's 76 plus the four-byte mark
  // itself.
  const auto expected = Bytes()
                            .words({static_cast<uint32_t>(u.lid()), 3000, 1000, 8, 10})
                            .text("DIAG:IDN?\n")
                            .padTo(36);  // two bytes of padding and four further zero bytes
  EXPECT_EQ(testlink::argumentsOf(record), expected.bytes());
}

TEST(DeviceOps, ReadStoresWhatFitsAndCountsIt) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "DIAG:IDN?\n"), 0);
  // A room of 8 takes only the first eight bytes. The rest stays at the unit for the next read,
  // which returns exactly strlen(kIdentity) - 8 bytes.
  Read first = readOnce(u.lid(), 8);
  EXPECT_EQ(first.result, 0);
  EXPECT_EQ(first.count, 8);
  EXPECT_EQ(first.data, "ARX Elec");
  Read rest = readOnce(u.lid(), 128);
  EXPECT_EQ(rest.result, 0);
  EXPECT_EQ(first.data + rest.data, kIdentity);
  EXPECT_EQ(rest.count, static_cast<int32_t>(std::strlen(kIdentity)) - 8);

  // Nothing left to read: the unit's time-out error, nothing stored.
  Read none = readOnce(u.lid(), 16);
  EXPECT_EQ(none.result, 15);
  EXPECT_EQ(none.count, 0);
}

TEST(DeviceOps, ReadSendsRequestLockTimeoutAndTermCharByFlags) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const uint32_t lid = static_cast<uint32_t>(u.lid());
  struct Case {
    int32_t room;
    int32_t flags;
    char termChar;
    Bytes arguments;
  };
  // The request size is the room, and the I/O time-out is always 3000. The lock time-out is 1000
  // only when flag bit 0x01 is set. The term char is sent only with 0x80, and 0xFF goes out as the
  // word 0xFFFFFFFF. A room of 5000 is cut to 1076, the most a reply holds.
  const Case cases[] = {
      {128, 0x80, '\n', Bytes().words({lid, 128, 3000, 0, 0x80, 10})},
      {128, 0x81, '\n', Bytes().words({lid, 128, 3000, 1000, 0x81, 10})},
      {128, 0x00, '\n', Bytes().words({lid, 128, 3000, 0, 0, 0})},  // termChar only with termchrset
      {128, 0x80, static_cast<char>(0xFF), Bytes().words({lid, 128, 3000, 0, 0x80, 0xFFFFFFFF})},
      {5000, 0x80, '\n', Bytes().words({lid, 1076, 3000, 0, 0x80, 10})},  // never more than a reply holds
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " flags " << c.flags);
    std::string buffer(static_cast<size_t>(c.room), '\0');
    int32_t count = c.room;
    device_read(u.lid(), c.flags, buffer.data(), &count, c.termChar);
    const auto record = u.last("core");
    // The mark is 0x40, so 64 bytes follow it. That fits six argument words after the same header
    // size the write record has.
    EXPECT_EQ(record.word(0), 0x80000040u);
    EXPECT_EQ(record.procedure(), 12u);
    EXPECT_EQ(testlink::argumentsOf(record), c.arguments.bytes());
  }
}

TEST(DeviceOps, ControlCallsSendTheirTimeouts) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  const int32_t lid = u.lid();
  int16_t status = -1;
  struct Case {
    const char *name;
    std::function<int32_t()> call;
    uint32_t procedure;
    uint32_t lockTimeout;
  };
  // The argument words are lid, flags 0, the lock time-out and I/O time-out 3000. readstb, trigger
  // and clear use a lock time-out of 10000, and remote and local use 3000.
  const Case cases[] = {
      {"readstb", [&] { return device_readstb(lid, &status); }, 13, 10000},
      {"trigger", [&] { return device_trigger(lid); }, 14, 10000},
      {"clear", [&] { return device_clear(lid); }, 15, 10000},
      {"remote", [&] { return device_remote(lid); }, 16, 3000},
      {"local", [&] { return device_local(lid); }, 17, 3000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 0);
    const auto record = u.last("core");
    EXPECT_EQ(record.word(0), 0x80000038u);
    EXPECT_EQ(record.procedure(), c.procedure);
    EXPECT_EQ(testlink::argumentsOf(record),
              Bytes().words({static_cast<uint32_t>(lid), 0, c.lockTimeout, 3000}).bytes());
  }

  // Abort goes on the abort channel rather than core, under program 395184 procedure 1, with the
  // lid as its only argument.
  ASSERT_EQ(device_abort(lid), 0);
  const auto abort = u.last("abort");
  EXPECT_EQ(abort.word(0), 0x8000002Cu);
  EXPECT_EQ(abort.program(), 395184u);
  EXPECT_EQ(abort.procedure(), 1u);
  EXPECT_EQ(testlink::argumentsOf(abort), Bytes().word(static_cast<uint32_t>(lid)).bytes());
}

TEST(DeviceOps, StatusByteFollowsTheUnitsMessagesAndErrors) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  int16_t status = -1;
  // The status byte is read after each step: 0 at first, 0x10 while a query's reply is pending, 0
  // again after device_clear, and 0x04 after an unknown command.
  ASSERT_EQ(device_readstb(u.lid(), &status), 0);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "CAL:LOCK?\n"), 0);
  ASSERT_EQ(device_readstb(u.lid(), &status), 0);
  EXPECT_EQ(status, 0x10);  // a reply waits
  ASSERT_EQ(device_clear(u.lid()), 0);
  ASSERT_EQ(device_readstb(u.lid(), &status), 0);
  EXPECT_EQ(status, 0);  // cleared away
  ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "NO:SUCH:COMMAND\n"), 0);
  ASSERT_EQ(device_readstb(u.lid(), &status), 0);
  EXPECT_EQ(status, 0x04);  // the error log holds an entry
}

TEST(DeviceOps, OverlongTextIsRefusedAndNothingSent) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  // 1129 bytes is the longest text accepted. Its length comes back in the record's word at offset
  // 60, and the record is 1196 bytes in all.
  const std::string fits(1129, 'A');
  ASSERT_EQ(device_write(u.lid(), 0, fits.c_str()), 0);  // without end: the unit keeps it
  const auto record = u.last("core");
  EXPECT_EQ(record.bytes.size(), 1196u);
  EXPECT_EQ(record.word(60), 1129u);

  const size_t before = u.count("core");
  // 1130 bytes is refused with 5 before any call is sent. A read with count -1 is refused the same
  // way and leaves count as it was. Null text, count or status pointers give -1.
  EXPECT_EQ(device_write(u.lid(), 0, std::string(1130, 'A').c_str()), 5);
  int32_t count = -1;
  char buffer[4];
  EXPECT_EQ(device_read(u.lid(), 0, buffer, &count, '\n'), 5);
  EXPECT_EQ(count, -1);
  EXPECT_EQ(device_write(u.lid(), 0, nullptr), -1);
  EXPECT_EQ(device_read(u.lid(), 0, buffer, nullptr, '\n'), -1);
  EXPECT_EQ(device_readstb(u.lid(), nullptr), -1);
  EXPECT_EQ(u.count("core"), before);
}

TEST(DeviceOps, UnitErrorsComeBackAsTheirCode) {
  // Each fault makes the unit answer one procedure with the given error, 17 for clear (15) and 11
  // for trigger (14), and the library returns that code unchanged.
  LinkedUnit u({"--fault", "status=17:core:15:1", "--fault", "status=11:core:14:1"});
  ASSERT_TRUE(u.ready());
  EXPECT_EQ(device_clear(u.lid()), 17);
  EXPECT_EQ(device_trigger(u.lid()), 11);
  // A lid the unit never issued gives its error 4, and the status output keeps its earlier value.
  EXPECT_EQ(device_write(u.lid() + 1, LANRPC_FLAG_END, "*CLS\n"), 4);  // no such link
  int16_t status = 99;
  EXPECT_EQ(device_readstb(u.lid() + 1, &status), 4);
  EXPECT_EQ(status, 99);
}

TEST(DeviceOps, FailedReadGivesTheRejectedReplysErrorOrTheTransportCode) {
  // The read is answered with the wrong transaction id: with data (error
  // word 0) after a query, with the unit's time-out error 15 without one.
  // Either way the core channel is out of step and closed.
  for (const bool queried : {true, false}) {
    SCOPED_TRACE(queried ? "after a query" : "nothing to read");
    // A new unit for each pass, because the rejected reply closes the core channel the pass used.
    LinkedUnit u({"--fault", "wrong-xid:core:12:1"});
    ASSERT_TRUE(u.ready());
    if (queried) {
      ASSERT_EQ(device_write(u.lid(), LANRPC_FLAG_END, "CAL:LOCK?\n"), 0);
    }
    Read rejected = readOnce(u.lid(), 64);
    EXPECT_EQ(rejected.result, queried ? 4 : 15);
    EXPECT_EQ(rejected.count, 0);
    EXPECT_EQ(coreSock, -1);
  }
}

TEST(DeviceOps, RemoteAndLocalReportAnUnsentCallAsMinusOne) {
  LinkedUnit u({"--fault", "silence:core:13:1"});
  ASSERT_TRUE(u.ready());
  setReplyTimeout(200);
  int16_t status = 0;
  // Only readstb goes unanswered. After it, remote and local report the closed channel as -1,
  // while clear reports it as 3.
  EXPECT_EQ(device_readstb(u.lid(), &status), 2);  // no reply: the core channel is closed
  EXPECT_EQ(device_remote(u.lid()), -1);
  EXPECT_EQ(device_local(u.lid()), -1);
  EXPECT_EQ(device_clear(u.lid()), 3);
}

TEST(DeviceOps, AbortWithoutAnAbortChannelIsAClosedChannel) {
  testsupport::NetnsSandbox net;
  // Without the configuration program no interface link is made, so no abort channel exists and
  // device_abort gets 3.
  testsupport::SimUnit unit({"--no-config"});  // no interface link is made on opening
  ASSERT_TRUE(unit.ready());
  ASSERT_EQ(initEth488("127.0.0.1"), 2);  // connection open, no link yet
  EXPECT_EQ(device_abort(1), 3);
  disconnectEth488();
}

TEST(DeviceOps, EveryMemberNeedsTheGatewayConnection) {
  char buffer[8];
  int32_t count = 8;
  int16_t status = 0;
  EXPECT_EQ(device_write(1, 8, "*CLS\n"), -1);
  // A 2000-byte text gives -1 here, not the 5 an overlong text gets, so the missing connection is
  // caught before the length. count stays 8 after the refused read.
  EXPECT_EQ(device_write(1, 8, std::string(2000, 'A').c_str()), -1);
  EXPECT_EQ(device_read(1, 0x80, buffer, &count, '\n'), -1);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(device_readstb(1, &status), -1);
  EXPECT_EQ(device_trigger(1), -1);
  EXPECT_EQ(device_clear(1), -1);
  EXPECT_EQ(device_remote(1), -1);
  EXPECT_EQ(device_local(1), -1);
  EXPECT_EQ(device_abort(1), -1);
}

}  // namespace
