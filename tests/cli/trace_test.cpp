// --trace: the library's line for each exchange on stderr, in the order
// the unit received the calls; stdout as without it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr char kHost[] = "127.0.0.1";
// "socket": a channel that a fault has closed.
const std::regex kTraceLine(R"(^trace: (portmap|core|abort|config|socket) (\S+) \((\d+)/(\d+)\) xid (\d+): (.*), (\d+) us$)");

TEST(Trace, OneLinePerExchangeInTheOrderTheUnitReceivedThem) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  const CliRun plain = runCli({"query", kHost, "0", "*IDN?"});
  const CliRun traced = runCli({"query", kHost, "0", "*IDN?", "--trace"});
  ASSERT_EQ(traced.status, 0) << traced.shown();
  EXPECT_EQ(traced.out, plain.out);

  // The session's opening exchanges come before its trace is set; the
  // lines that follow are the last calls the unit received.
  const std::vector<std::string> trace = lines(traced.err);
  const auto received = unit.received();
  ASSERT_GE(received.size(), trace.size());
  std::vector<std::string> names;
  for (size_t i = 0; i < trace.size(); ++i) {
    SCOPED_TRACE(trace[i]);
    std::smatch field;
    ASSERT_TRUE(std::regex_match(trace[i], field, kTraceLine));
    const auto &record = received[received.size() - trace.size() + i];
    EXPECT_EQ(std::stoul(field[4]), record.procedure());
    EXPECT_EQ(std::stoul(field[5]), record.xid());
    EXPECT_EQ(field[6], "0");
    names.push_back(field[2]);
  }
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(names.front(), "create_link");
  EXPECT_EQ(std::vector<std::string>(names.end() - 3, names.end()),
            (std::vector<std::string>{"device_write", "device_read", "destroy_link"}));
}

TEST(Trace, AFailedExchangeIsTracedBeforeTheErrorLine) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit({"--fault", "silence:core:13"});  // device_readstb never answered
  ASSERT_TRUE(unit.ready()) << unit.error();
  const CliRun run = runCli({"stb", kHost, "0", "--trace", "--timeout", "300"});
  EXPECT_EQ(run.status, 1) << run.shown();
  const std::vector<std::string> err = lines(run.err);
  ASSERT_GE(err.size(), 2u) << run.shown();
  // Every line but the error is the trace's; the status byte's call is
  // among them with its transport code (2: no reply in time).
  std::vector<std::string> results;
  for (size_t i = 0; i + 1 < err.size(); ++i) {
    std::smatch field;
    ASSERT_TRUE(std::regex_match(err[i], field, kTraceLine)) << err[i];
    if (field[2] == "device_readstb") results.push_back(field[6]);
  }
  EXPECT_EQ(results, std::vector<std::string>{"transport code 2"});
  EXPECT_EQ(err.back(),
            std::string("lanrpc: cannot read the status byte of GPIB address 0: ") + lanrpc_strerror(LANRPC_E_TIMEOUT));
}

}  // namespace
