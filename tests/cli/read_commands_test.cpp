// The commands that read, against one simulated unit on 127.0.0.1 in the
// test's own namespace: what each prints as plain text and as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr char kHost[] = "127.0.0.1";
constexpr char kIdn[] = "ARX Electronics,6240, A1B2C3,02.00 Ver 17.11.02";

// A unit with two instruments on its bus and an identity of its own; two
// bad commands to its interpreter leave two entries in its error log.
class ReadCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok()) << net_.error();
    ASSERT_TRUE(unit_.ready()) << unit_.error();
    for (const char *bad : {"BOGUS", "CAL:LOCK 5"}) {
      const CliRun run = runCli({"write", kHost, "0", bad});
      ASSERT_EQ(run.status, 0) << run.shown();
    }
  }

  NetnsSandbox net_;
  SimUnit unit_{{"--instrument", "5", "--instrument", "9,4", "--serial", "A1B2C3", "--revision", "02.00", "--mac",
                 "0A0000000111", "--hostname", "bench-7"}};
};

struct ReadCase {
  std::vector<std::string> args;
  std::vector<std::string> before;  // a command run first (leaves the reply to read)
  std::string plain;                // stdout without --json
  std::string json;                 // a jq condition on stdout with --json
};

TEST_F(ReadCommands, PrintPlainTextAndOneJsonDocument) {
  const std::string idn = kIdn;
  // In this order: the log and the status byte before anything else
  // could add to them, the read cut short (its rest left unread) last.
  const ReadCase cases[] = {
      // The error queue's bit (4) of the interpreter's status byte.
      {{"stb", kHost, "0"}, {}, "4\n", ".status == 4"},
      {{"errors", kHost}, {}, "-113\n-222\n", ".errors == [-113, -222]"},
      {{"idn", kHost}, {}, idn + "\n", ".idn == \"" + idn + "\""},
      {{"idn", kHost, "0"}, {}, idn + "\n", ".address == \"0\" and .idn == \"" + idn + "\""},
      {{"query", kHost, "0", "*idn?"}, {}, idn + "\n", ".reply == \"" + idn + "\""},
      {{"read", kHost, "0"}, {"write", kHost, "0", "*IDN?"}, idn + "\n", ".reply == \"" + idn + "\""},
      {{"query", kHost, "0", "CAL:LOCK?"}, {}, "1\n", ".reply == \"1\""},
      {{"listeners", kHost}, {}, "5\n9,4\n", ".listeners == [\"5\", \"9,4\"]"},
      {{"identity", kHost},
       {},
       "serial    A1B2C3\nmac       0A0000000111\nrevision  02.00\nidn       " + idn + "\n",
       ".serial == \"A1B2C3\" and .mac == \"0A0000000111\" and .revision == \"02.00\" and .idn == \"" + idn +
           "\""},
      {{"config", kHost, "ip_number"}, {}, "192.168.0.254\n", ".ip_number == \"192.168.0.254\""},
      {{"config", kHost, "eos_char"}, {}, "10\n", ".eos_char == 10"},
      {{"config", kHost, "hostname"}, {}, "bench-7\n", ".hostname == \"bench-7\""},
      {{"read", kHost, "0", "--max", "7"}, {"write", kHost, "0", "*IDN?"}, "ARX Ele\n", ".reply == \"ARX Ele\""},
  };
  for (const ReadCase &c : cases) {
    for (const bool json : {false, true}) {
      std::vector<std::string> args = c.args;
      if (json) args.push_back("--json");
      SCOPED_TRACE(testing::PrintToString(args));
      if (!c.before.empty()) {
        const CliRun before = runCli(c.before);
        ASSERT_EQ(before.status, 0) << before.shown();
      }
      const CliRun run = runCli(args);
      ASSERT_EQ(run.status, 0) << run.shown();
      EXPECT_EQ(run.err, "");
      if (json) {
        EXPECT_EQ(lines(run.out).size(), 1u) << "one document on one line:\n" << run.out;
        std::string why;
        EXPECT_TRUE(jsonHolds(run.out, c.json, &why)) << why << "\n" << run.out;
      } else {
        EXPECT_EQ(run.out, c.plain);
      }
    }
  }
}

TEST_F(ReadCommands, ConfigWithoutNameListsEverySettingWithItsValue) {
  const CliRun plain = runCli({"config", kHost});
  ASSERT_EQ(plain.status, 0) << plain.shown();
  const std::vector<std::string> rows = lines(plain.out);
  ASSERT_EQ(rows.size(), 17u) << plain.out;
  EXPECT_EQ(rows.front(), "comm_timeout       0");
  EXPECT_EQ(rows[2], "ip_number          192.168.0.254");
  EXPECT_EQ(rows[3], "netmask            255.255.255.0");
  EXPECT_EQ(rows[4], "gateway            192.168.0.1");
  EXPECT_EQ(rows.back(), "hostname           bench-7");

  const CliRun json = runCli({"config", kHost, "--json"});
  ASSERT_EQ(json.status, 0) << json.shown();
  std::string why;
  EXPECT_TRUE(jsonHolds(json.out,
                        "(keys | length) == 17 and .gateway == \"192.168.0.1\" and .eos_char == 10 and "
                        ".system_controller == 1 and .interface_name == \"inst0\" and .hostname == \"bench-7\"",
                        &why))
      << why << "\n" << json.out;
}

TEST(ReadCommandsJson, QuotesBackslashesAndHighBytesComeBackUnchanged) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  SimUnit unit({"--idn", "Say \"hi\" \\ caf\xe9"});
  ASSERT_TRUE(unit.ready()) << unit.error();
  const CliRun run = runCli({"idn", kHost, "--json"});
  ASSERT_EQ(run.status, 0) << run.shown();
  std::string why;
  EXPECT_TRUE(jsonHolds(run.out, ".idn == \"Say \\\"hi\\\" \\\\ caf\\u00e9\"", &why)) << why << "\n" << run.out;
}

}  // namespace
