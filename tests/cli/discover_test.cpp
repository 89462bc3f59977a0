// discover and --interface in namespaces of the test's own: the operator (the test's
// thread) reaches two units through two veth pairs, one network each.
// Every broadcast stays inside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
using testsupport::VethPair;

// Sorting makes the comparison independent of the order in which the units answered the broadcast.
std::vector<std::string> sortedLines(const std::string &text) {
  std::vector<std::string> all = lines(text);
  std::sort(all.begin(), all.end());
  return all;
}

class TwoNetworks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok()) << net_.error();
    auto &first = net_.addNamespace();
    auto &second = net_.addNamespace();
    // The tests below pass nameA of each pair to --interface as the operator's side of that
    // network.
    ASSERT_TRUE(net_.addVeth(net_.primary(), "10.77.1.1/24", first, "10.77.1.2/24", &toFirst_));
    ASSERT_TRUE(net_.addVeth(net_.primary(), "10.77.2.1/24", second, "10.77.2.2/24", &toSecond_));
    // The units start only after the veths exist, so that each unit's --listen address is already
    // configured in its own namespace.
    unitOne_ = std::make_unique<SimUnit>(std::vector<std::string>{"--listen", "10.77.1.2"}, &first);
    unitTwo_ = std::make_unique<SimUnit>(std::vector<std::string>{"--listen", "10.77.2.2"}, &second);
    ASSERT_TRUE(unitOne_->ready()) << unitOne_->error();
    ASSERT_TRUE(unitTwo_->ready()) << unitTwo_->error();
  }

  NetnsSandbox net_;
  VethPair toFirst_;
  VethPair toSecond_;
  std::unique_ptr<SimUnit> unitOne_;
  std::unique_ptr<SimUnit> unitTwo_;
};

TEST_F(TwoNetworks, DiscoverFindsTheUnitsOnEveryInterfaceOrOnTheOneNamed) {
  // Without --interface, one search over both networks must find exactly the two units and nothing
  // else.
  const CliRun all = runCli({"discover", "--wait", "500"});
  ASSERT_EQ(all.status, 0) << all.shown();
  EXPECT_EQ(sortedLines(all.out), (std::vector<std::string>{"10.77.1.2", "10.77.2.2"}));

  const CliRun json = runCli({"discover", "--wait", "500", "--json"});
  ASSERT_EQ(json.status, 0) << json.shown();
  std::string why;
  EXPECT_TRUE(jsonHolds(json.out, "(.gateways | sort) == [\"10.77.1.2\", \"10.77.2.2\"]", &why)) << why;

  const CliRun one = runCli({"discover", "--wait", "500", "--interface", toFirst_.nameA});
  ASSERT_EQ(one.status, 0) << one.shown();
  EXPECT_EQ(one.out, "10.77.1.2\n");

  // An interface that does not exist ends with status 1 and an empty stdout. The message on stderr
  // carries the library's text for LANRPC_E_INTERFACE.
  const CliRun none = runCli({"discover", "--wait", "100", "--interface", "nosuch0"});
  EXPECT_EQ(none.status, 1) << none.shown();
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, std::string("lanrpc: the search for gateways failed: ") + lanrpc_strerror(LANRPC_E_INTERFACE) + "\n");
}

TEST_F(TwoNetworks, AHostCommandGoesOutThroughTheInterfaceNamedOnly) {
  const CliRun through = runCli({"config", "10.77.2.2", "hostname", "--interface", toSecond_.nameA});
  ASSERT_EQ(through.status, 0) << through.shown();
  EXPECT_EQ(through.out, "unit6240\n");

  // Bound to the other port, the unit's network is not reachable.
  const size_t received = unitTwo_->received().size();
  // Bound to the first network's port, a session to an address on the second network fails with
  // the library's LANRPC_E_CONNECT text.
  const CliRun other = runCli({"config", "10.77.2.2", "hostname", "--interface", toFirst_.nameA, "--timeout", "300"});
  EXPECT_EQ(other.status, 1) << other.shown();
  EXPECT_EQ(other.err, std::string("lanrpc: cannot open a session to 10.77.2.2: ") + lanrpc_strerror(LANRPC_E_CONNECT) + "\n");
  // The unchanged count shows that no call reached unit two at all. The failure is not a call that
  // arrived and was then refused.
  EXPECT_EQ(unitTwo_->received().size(), received);
}

}  // namespace
