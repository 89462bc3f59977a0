// What the command says to input it cannot use: a wrong command line exits
// 2 with CLI11's message; what the library, the unit or a device refuses
// exits 1 with one line naming the code, nothing on stdout.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_runner.hpp"
#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"
#include "work_dir.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;
using testsupport::WorkDir;

constexpr char kHost[] = "127.0.0.1";

// The unit on 127.0.0.1; a veth pair to a namespace with nothing in it:
// 10.77.9.2 refuses connections, nothing answers for 10.77.9.3.
class BadInput : public ::testing::Test {
 protected:
  // ASSERT ends SetUp at the first failure, so no test runs without the sandbox, the unit and the
  // empty namespace.
  void SetUp() override {
    ASSERT_TRUE(net_.ok()) << net_.error();
    ASSERT_TRUE(unit_.ready()) << unit_.error();
    auto &empty = net_.addNamespace();
    ASSERT_TRUE(empty.ok()) << empty.error();
    ASSERT_TRUE(net_.addVeth(net_.primary(), "10.77.9.1/24", empty, "10.77.9.2/24"));
    // Gives the pages and flash cases a page, an empty file and a second file in another folder.
    work_.write("index.html", {'<', 'p', '>'});
    work_.write("empty.bin", {});
    std::filesystem::create_directory(work_.path() / "other");
    work_.write("other/logo.gif", {'G', 'I', 'F'});
  }

  NetnsSandbox net_;
  SimUnit unit_;
  WorkDir work_;
};

// Each case must exit 2 with empty stdout and its reason somewhere in stderr.
TEST_F(BadInput, AWrongCommandLineExits2WithItsReason) {
  struct Case {
    std::vector<std::string> args;
    std::string reason;  // in the message
  };
  const Case cases[] = {
      {{}, "A subcommand is required"},
      {{"frobnicate", kHost}, "frobnicate"},
      {{"idn"}, "HOST is required"},
      {{"stb", kHost}, "ADDRESS is required"},
      {{"write", kHost, "5"}, "TEXT is required"},
      {{"stb", kHost, "5", "6"}, "not expected: 6"},
      {{"config", kHost, "eos_char", "10", "11"}, "not expected: 11"},
      {{"stb", kHost, "31"}, "'31' is not a GPIB address"},
      {{"stb", kHost, "a"}, "'a' is not a GPIB address"},
      {{"query", kHost, "5,", "*IDN?"}, "'5,' is not a GPIB address"},
      {{"read", kHost, "5,31"}, "'5,31' is not a GPIB address"},
      {{"srq", kHost, "-3"}, "-3"},
      {{"stb", kHost, "5,0"}, "secondary addresses 1 to 30"},
      {{"stb", kHost, "0,5"}, "address 0 is the gateway itself"},
      {{"config", kHost, "bogus"}, "no setting named 'bogus'; the settings are: comm_timeout,"},
      {{"config", kHost, "bogus", "1"}, "no setting named 'bogus'"},
      {{"config", kHost, "eos_char", "ten"}, "'ten' is not a value for eos_char"},
      {{"config", kHost, "keepalive", "-1"}, "'-1' is not a value for keepalive"},
      {{"config", kHost, "keepalive", "4294967296"}, "'4294967296' is not a value for keepalive"},
      {{"config", kHost, "ip_number", "10.1.2"}, "'10.1.2' is not a value for ip_number"},
      {{"config", kHost, "netmask", "255.255.256.0"}, "'255.255.256.0' is not a value for netmask"},
      {{"flash", kHost, "users", "empty.bin"}, "'users' is no flash area"},
      {{"read", kHost, "0", "--max", "0"}, "--max"},
      {{"idn", kHost, "--timeout", "0"}, "--timeout"},
      {{"pages", kHost, "index.html", "other/logo.gif"}, "the page files must all be in one folder"},
  };
  for (const Case &c : cases) {
    // Every failure message names the argument list of the case that produced it.
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliRun run = runCli(c.args);
    EXPECT_EQ(run.status, 2) << run.shown();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
  }
  // Checked once after all cases, so any single case that reached the unit fails the test.
  EXPECT_TRUE(unit_.received().empty()) << "refused before anything was sent";
}

// Each refusal must exit 1 with empty stdout and exactly one stderr line: "lanrpc: ", then the
// case's text, then lanrpc_strerror of its code. Codes with no LANRPC_E_ name are passed to
// lanrpc_strerror in the same way.
TEST_F(BadInput, WhatTheLibraryOrTheUnitRefusesExits1NamingTheCode) {
  struct Case {
    std::vector<std::string> args;
    std::string what;  // the line's middle part
    int32_t code;
  };
  // The hostname case uses 33 characters, one more than the 32 the expected message allows.
  const Case cases[] = {
      {{"config", kHost, "eos_char", "300"}, "cannot set eos_char to 300", LANRPC_E_ARGUMENT},
      {{"config", kHost, "static_ip_mode", "2"}, "cannot set static_ip_mode to 2", LANRPC_E_ARGUMENT},
      {{"config", kHost, "hostname", std::string(33, 'h')},
       "cannot set hostname to '" + std::string(33, 'h') + "' (at most 32 characters)", LANRPC_E_ARGUMENT},
      // The unit's own refusal: its status word.
      {{"config", kHost, "gpib_address", "31"}, "cannot set gpib_address to 31", 1},
      {{"flash", kHost, "user", "missing.bin"}, "cannot read missing.bin", LANRPC_E_FILE},
      {{"flash", kHost, "boot", "empty.bin"}, "cannot flash empty.bin into area boot of 127.0.0.1", LANRPC_E_FILE},
      {{"pages", kHost, "index.html:missing.html"}, "cannot read missing.html", LANRPC_E_FILE},
      {{"pages", kHost, "missing.html"}, "cannot read missing.html", LANRPC_E_FILE},
      // No instrument on the simulated bus takes messages: the device's I/O error.
      {{"idn", kHost, "5"}, "cannot write to GPIB address 5", 17},
      {{"read", kHost, "0"}, "cannot read from GPIB address 0", 15},
      {{"idn", kHost, "--interface", "nosuch0"}, "cannot open a session to 127.0.0.1", LANRPC_E_INTERFACE},
      {{"idn", "no-such-gateway.invalid"}, "cannot open a session to no-such-gateway.invalid", LANRPC_E_HOST},
      {{"idn", "10.77.9.2"}, "cannot open a session to 10.77.9.2", LANRPC_E_CONNECT},
      {{"errors", "10.77.9.3", "--timeout", "300"}, "cannot open a session to 10.77.9.3", LANRPC_E_CONNECT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const CliRun run = runCli(c.args);
    EXPECT_EQ(run.status, 1) << run.shown();
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "lanrpc: " + c.what + ": " + lanrpc_strerror(c.code) + "\n");
    EXPECT_LT(run.took, 3s) << "bounded by --timeout where nothing answers";
  }
}

}  // namespace
