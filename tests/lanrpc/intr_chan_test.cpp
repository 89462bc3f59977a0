// The interrupt channel against the simulated unit: set-up and tear-down,
// service requests reaching the callback, the ways the channel ends and
// is set up again, and the calls as the unit received them.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "linked_unit.hpp"
#include "srq_support.hpp"

namespace {

using srqtest::SrqLog;
using testlink::argumentsOf;
using testlink::Bytes;
using testlink::LinkedUnit;
using testsupport::ReceivedRecord;
using namespace std::chrono_literals;

// These are core program procedure numbers, used only to pick records out of what the unit
// received.
constexpr uint32_t kEnableSrq = 20;
constexpr uint32_t kCreateIntrChan = 25;
constexpr uint32_t kDestroyIntrChan = 26;

// The unit's log is reread on each call. A count taken before a library call and another after it
// therefore show exactly what that call sent.
std::vector<ReceivedRecord> callsOf(LinkedUnit &u, uint32_t procedure) {
  std::vector<ReceivedRecord> calls;
  for (const auto &record : u.unit().received("core"))
    if (record.procedure() == procedure) calls.push_back(record);
  return calls;
}

// A unit with a link and, as its own host name, "localhost".
struct SrqUnit : LinkedUnit {
  explicit SrqUnit(std::vector<std::string> args = {}) : LinkedUnit(std::move(args)) {
    // named_ is true only when both the link and the host-name change succeeded. The tests assert
    // usable() rather than ready().
    named_ = ready() && srqtest::useHostName("localhost");
  }
  bool usable() const { return named_; }
  // The control that makes the unit raise a service request on every link
  // that has them enabled.
  void raise() { ::kill(unit().pid(), SIGUSR1); }
  // The unit closes its interrupt connections on this signal; the listener sees the close and ends
  // the channel.
  void closeChannels() { ::kill(unit().pid(), SIGUSR2); }

 private:
  bool named_ = false;
};

// Retries set-up while the old channel is still there (bounded).
int32_t createOnceClosed() {
  // 29 is what create_intr_chan returns while a channel still exists. The loop tries up to 200
  // times 10 ms apart, about two seconds, and returns 29 if the old channel never went.
  int32_t result = 29;
  for (int i = 0; i < 200 && result == 29; ++i) {
    result = create_intr_chan();
    if (result == 29) std::this_thread::sleep_for(10ms);
  }
  return result;
}

TEST(IntrChan, SetUpRequestDeliveryTearDownAndSetUpAgain) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  ASSERT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(callsOf(u, kCreateIntrChan).size(), 1u);
  const ReceivedRecord create = callsOf(u, kCreateIntrChan).front();
  EXPECT_EQ(create.word(0), 0x8000003Cu);
  // The words after the port are compared exactly as the unit received them.
  EXPECT_EQ(create.word(44), 0x7F000001u) << "own address, 127.0.0.1";
  EXPECT_NE(create.word(48), 0u) << "listening port";
  EXPECT_EQ(create.word(52), 395185u);
  EXPECT_EQ(create.word(56), 1u);
  EXPECT_EQ(create.word(60), 0u);

  EXPECT_EQ(create_intr_chan(), 29);
  EXPECT_EQ(callsOf(u, kCreateIntrChan).size(), 1u) << "a refused set-up sends nothing";

  // The handle holds a NUL and 0xFF and is compared as a three-byte string. This proves the
  // callback gets the given length and bytes, not a C string.
  const char handle[] = {'\x01', '\0', '\xFF'};
  ASSERT_EQ(device_enable_srq(u.lid(), handle, 3, SrqLog::callback), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(1));
  EXPECT_EQ(SrqLog::handles().front(), std::string(handle, 3));
  EXPECT_EQ(SrqLog::lengths().front(), 3);

  EXPECT_EQ(destroy_intr_chan(), 0);
  ASSERT_EQ(callsOf(u, kDestroyIntrChan).size(), 1u);
  // The destroy call carries twenty zero bytes of arguments.
  EXPECT_EQ(argumentsOf(callsOf(u, kDestroyIntrChan).front()), Bytes().padTo(20).bytes());
  EXPECT_EQ(destroy_intr_chan(), 0) << "no channel any more";
  EXPECT_EQ(callsOf(u, kDestroyIntrChan).size(), 1u) << "and nothing sent";

  // No new enable is made here: the unit still has the earlier one, so the new channel delivers
  // the same handle.
  ASSERT_EQ(create_intr_chan(), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(2));
  EXPECT_EQ(SrqLog::handles().back(), std::string(handle, 3));
}

TEST(IntrChan, EnableSrqArgumentsAndRefusals) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  const int32_t lid = u.lid();
  const std::string longest(40, 'h');
  struct Case {
    const char *name;
    const char *handle;
    int32_t length;
    int32_t result;
    uint32_t mark;  // 0: nothing sent
    Bytes arguments;
  };
  // The mark grows with the padded arguments: 56 bytes instead of 20 raises it by 36, from 0x3C to
  // 0x60. A disable sends no handle text, and 40 bytes is the longest handle accepted. Length 41,
  // a negative length and a null handle return 5 with nothing sent.
  const Case cases[] = {
      {"three bytes", "abc", 3, 0, 0x8000003C,
       Bytes().words({static_cast<uint32_t>(lid), 1, 3}).text("abc").padTo(20)},
      {"forty bytes", longest.c_str(), 40, 0, 0x80000060,
       Bytes().words({static_cast<uint32_t>(lid), 1, 40}).text(longest).padTo(56)},
      {"disable", "ignored", 0, 0, 0x80000038, Bytes().words({static_cast<uint32_t>(lid), 0, 1, 0})},
      {"41 bytes", "x", 41, 5, 0, Bytes()},
      {"negative length", "x", -1, 5, 0, Bytes()},
      {"no handle", nullptr, 3, 5, 0, Bytes()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = callsOf(u, kEnableSrq).size();
    EXPECT_EQ(device_enable_srq(lid, c.handle, c.length, SrqLog::callback), c.result);
    const auto calls = callsOf(u, kEnableSrq);
    if (c.mark == 0) {
      EXPECT_EQ(calls.size(), before);
      continue;
    }
    ASSERT_EQ(calls.size(), before + 1);
    EXPECT_EQ(calls.back().word(0), c.mark);
    EXPECT_EQ(argumentsOf(calls.back()), c.arguments.bytes());
  }
  EXPECT_EQ(device_enable_srq(0x7777, "abc", 3, SrqLog::callback), 4) << "the unit's error for an unknown link";
}

constexpr char kNoCallback[] = "No callback function?!\n";

TEST(IntrChan, RequestWithoutCallbackIsReportedAndTheListenerGoesOn) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  ASSERT_EQ(create_intr_chan(), 0);
  srqtest::StdoutPipe out;
  ASSERT_EQ(device_enable_srq(u.lid(), "a", 1, nullptr), 0);
  // Each request with no callback prints the message, and the listener goes on. After two such
  // requests, an enable with a callback logs only "c".
  for (int request = 0; request < 2; ++request) {
    u.raise();
    EXPECT_EQ(out.read(kNoCallback), kNoCallback) << "request " << request;
  }
  ASSERT_EQ(device_enable_srq(u.lid(), "c", 1, SrqLog::callback), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(1));
  EXPECT_EQ(SrqLog::handles(), std::vector<std::string>{"c"});
}

TEST(IntrChan, DisablingClearsTheCallback) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  int32_t other = 0;
  ASSERT_EQ(create_link("127.0.0.1", 5, 0, 0, &other), 0);
  ASSERT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(device_enable_srq(other, "z", 1, SrqLog::callback), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(1));
  // Disabling one link clears the callback; the other link's requests
  // still come and find none.
  srqtest::StdoutPipe out;
  // There is one callback for all links. Disabling u.lid() clears it, so the request on "other"
  // prints the message and the log keeps only "z".
  EXPECT_EQ(device_enable_srq(u.lid(), nullptr, 0, SrqLog::callback), 0);
  u.raise();
  EXPECT_EQ(out.read(kNoCallback), kNoCallback);
  EXPECT_EQ(SrqLog::handles(), std::vector<std::string>{"z"});
}

TEST(IntrChan, UnitClosingTheChannelEndsTheListener) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  ASSERT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(device_enable_srq(u.lid(), "xy", 2, SrqLog::callback), 0);
  u.closeChannels();
  // The library drops the channel without a destroy call to the unit. The unit's earlier enable
  // still holds, so "xy" arrives without a new one.
  ASSERT_EQ(createOnceClosed(), 0) << "set up again once the listener saw the close";
  EXPECT_EQ(callsOf(u, kDestroyIntrChan).size(), 0u);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(1));
  EXPECT_EQ(SrqLog::handles(), std::vector<std::string>{"xy"});
}

TEST(IntrChan, DisconnectEndsTheListenerAndAllowsSetUpAgain) {
  // Here the unit raises a request right after each enable: it may arrive
  // before the enable call returns, and finds the callback registered.
  SrqUnit u({"--srq-on-enable"});
  ASSERT_TRUE(u.usable());
  // Each round makes a new link, channel and enable. SrqLog counts across rounds, hence
  // waitFor(round + 1). Disconnecting removes the channel, so destroy returns 0.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int32_t lid = 0;
    ASSERT_EQ(create_link("127.0.0.1", 5, 0, 0, &lid), 0);
    ASSERT_EQ(create_intr_chan(), 0);
    ASSERT_EQ(device_enable_srq(lid, "r", 1, SrqLog::callback), 0);
    ASSERT_TRUE(SrqLog::waitFor(static_cast<size_t>(round) + 1));
    EXPECT_EQ(disconnectEth488(), 0);
    EXPECT_EQ(destroy_intr_chan(), 0) << "the channel went with the connection";
  }
}

// Tears the channel down from the listener's own thread, then records.
void LANRPC_CALL destroyFromCallback(const char *handle, int32_t length) {
  // The log entry is written only after destroy_intr_chan has returned inside the listener's
  // thread. If waitFor succeeds, the listener was not blocked by tearing itself down.
  destroy_intr_chan();
  SrqLog::callback(handle, length);
}

TEST(IntrChan, CallbackMayTearTheChannelDown) {
  SrqUnit u;
  ASSERT_TRUE(u.usable());
  ASSERT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(device_enable_srq(u.lid(), "d", 1, destroyFromCallback), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(1)) << "the callback returned";
  EXPECT_EQ(callsOf(u, kDestroyIntrChan).size(), 1u);
  ASSERT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(device_enable_srq(u.lid(), "e", 1, SrqLog::callback), 0);
  u.raise();
  ASSERT_TRUE(SrqLog::waitFor(2));
  EXPECT_EQ(SrqLog::handles().back(), "e");
}

TEST(IntrChan, FailedSetUps) {
  {
    SCOPED_TRACE("no core channel: transport code 3, nothing else happens");
    // Without a link, enable also fails with 3. destroy_intr_chan returns 0 because there is
    // nothing to end.
    EXPECT_EQ(create_intr_chan(), 3);
    EXPECT_EQ(device_enable_srq(1, "a", 1, SrqLog::callback), 3);
    EXPECT_EQ(destroy_intr_chan(), 0);
  }
  {
    SCOPED_TRACE("the unit turns the call away, then accepts it");
    SrqUnit u({"--fault", "accept-status=1:core:25:1"});
    ASSERT_TRUE(u.usable());
    EXPECT_EQ(create_intr_chan(), 4);
    EXPECT_EQ(create_intr_chan(), 0);
  }
  {
    SCOPED_TRACE("the unit never connects back: I/O error after the reply bound, the unit told");
    SrqUnit u({"--intr-no-connect"});
    ASSERT_TRUE(u.usable());
    // The short bound makes the wait for the connect-back end quickly. It is set back to 30000
    // afterwards, so later cases do not run with 300.
    setReplyTimeout(300);
    EXPECT_EQ(create_intr_chan(), 17);
    EXPECT_EQ(callsOf(u, kDestroyIntrChan).size(), 1u);
    EXPECT_EQ(destroy_intr_chan(), 0) << "no channel";
    setReplyTimeout(30000);
  }
}

TEST(IntrChan, OwnAddressUnknown) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  // The host name cannot resolve, so the core channel's own end is the only address left to offer.
  ASSERT_TRUE(srqtest::useHostName("lanrpc-no-such-host.invalid"));
  // The core channel's own end is still there to offer.
  EXPECT_EQ(create_intr_chan(), 0);
  ASSERT_EQ(callsOf(u, kCreateIntrChan).size(), 1u);
  EXPECT_EQ(callsOf(u, kCreateIntrChan).front().word(44), 0x7F000001u);
  // Without it there is no address at all.
  EXPECT_EQ(disconnectEth488(), 0);
  // After disconnecting there is neither a core channel nor a resolvable name, so the result is
  // 17.
  EXPECT_EQ(create_intr_chan(), 17);
  int32_t lid = 0;
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
  EXPECT_EQ(create_intr_chan(), 0) << "nothing was left behind";
  // Two calls were received in all, so the failed set-up sent none.
  EXPECT_EQ(callsOf(u, kCreateIntrChan).size(), 2u);
}

}  // namespace
