// clear and trigger: they reach the device at ADDRESS, print nothing, and
// a clear drops the reply that was waiting.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cli_runner.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr char kHost[] = "127.0.0.1";
constexpr uint32_t kDeviceTrigger = 14;
constexpr uint32_t kDeviceClear = 15;

// How many calls of `procedure` the unit received on its core channel.
size_t callsOf(const SimUnit &unit, uint32_t procedure) {
  size_t count = 0;
  for (const auto &record : unit.received("core")) count += record.procedure() == procedure ? 1 : 0;
  return count;
}

TEST(DeviceCommands, ClearDropsTheWaitingReplyAndTriggerReachesTheDevice) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit({"--instrument", "5"});
  ASSERT_TRUE(unit.ready()) << unit.error();

  ASSERT_EQ(runCli({"write", kHost, "0", "*IDN?"}).status, 0);
  const CliRun clear = runCli({"clear", kHost, "0"});
  ASSERT_EQ(clear.status, 0) << clear.shown();
  EXPECT_EQ(clear.out + clear.err, "");
  EXPECT_EQ(callsOf(unit, kDeviceClear), 1u);
  const CliRun read = runCli({"read", kHost, "0"});
  EXPECT_EQ(read.status, 1) << "nothing left to read: " << read.shown();

  const CliRun trigger = runCli({"trigger", kHost, "5"});
  ASSERT_EQ(trigger.status, 0) << trigger.shown();
  EXPECT_EQ(trigger.out + trigger.err, "");
  EXPECT_EQ(callsOf(unit, kDeviceTrigger), 1u);
}

}  // namespace
