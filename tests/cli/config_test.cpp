// config NAME VALUE against a simulated unit: what is set reads back, and
// save and reboot keep what was saved and drop the rest.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "cli_runner.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr char kHost[] = "127.0.0.1";

std::string readBack(const std::string &name) {
  const CliRun run = runCli({"config", kHost, name});
  EXPECT_EQ(run.status, 0) << run.shown();
  return run.out;
}

TEST(Config, AValueSetReadsBack) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit;
  ASSERT_TRUE(unit.ready()) << unit.error();
  struct Case {
    const char *name;
    const char *value;
    const char *reads;
  };
  const Case cases[] = {
      {"eos_char", "0x0D", "13\n"},
      {"keepalive", "120", "120\n"},
      {"static_ip_mode", "0", "0\n"},
      {"ip_number", "10.1.2.3", "10.1.2.3\n"},
      // An address given as the number the library holds (first octet on top).
      {"netmask", "4294967040", "255.255.255.0\n"},
      {"gateway", "10.1.2.254", "10.1.2.254\n"},
      {"hostname", "lab-3", "lab-3\n"},
      // Thirty-two characters, the most a text setting takes.
      {"hostname", "abcdefghijklmnopqrstuvwxyz012345", "abcdefghijklmnopqrstuvwxyz012345\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const CliRun set = runCli({"config", kHost, c.name, c.value});
    ASSERT_EQ(set.status, 0) << set.shown();
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(readBack(c.name), c.reads);
  }
}

TEST(Config, SaveKeepsASettingOverARebootAndWhatWasNotSavedGoes) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit({"--reboot-silence-ms", "300"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  ASSERT_EQ(runCli({"config", kHost, "hostname", "kept"}).status, 0);
  const CliRun save = runCli({"save", kHost});
  ASSERT_EQ(save.status, 0) << save.shown();
  ASSERT_EQ(runCli({"config", kHost, "eos_char", "13"}).status, 0);
  ASSERT_EQ(readBack("eos_char"), "13\n");

  const CliRun reboot = runCli({"reboot", kHost});
  ASSERT_EQ(reboot.status, 0) << reboot.shown();
  // Silent while it starts: the session cannot be opened until it is back.
  CliRun back;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    std::this_thread::sleep_for(100ms);
    back = runCli({"config", kHost, "hostname", "--timeout", "500"});
  } while (back.status != 0 && std::chrono::steady_clock::now() < deadline);
  ASSERT_EQ(back.status, 0) << back.shown();
  EXPECT_EQ(back.out, "kept\n");
  EXPECT_EQ(readBack("eos_char"), "10\n") << "the unsaved value is gone";
}

}  // namespace
