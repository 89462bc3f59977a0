// discover in namespaces of the test's own: the operator (the test's
// thread) reaches two units through two veth pairs, one network each.
// Every broadcast stays inside them.
#include <gtest/gtest.h>

#include <algorithm>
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

std::vector<std::string> sortedLines(const std::string &text) {
  std::vector<std::string> all = lines(text);
  std::sort(all.begin(), all.end());
  return all;
}

TEST(Discover, FindsTheUnitsOnEveryInterfaceOrOnTheOneNamed) {
  NetnsSandbox net;
  ASSERT_TRUE(net.ok()) << net.error();
  auto &first = net.addNamespace();
  auto &second = net.addNamespace();
  VethPair toFirst;
  ASSERT_TRUE(net.addVeth(net.primary(), "10.77.1.1/24", first, "10.77.1.2/24", &toFirst));
  ASSERT_TRUE(net.addVeth(net.primary(), "10.77.2.1/24", second, "10.77.2.2/24"));
  SimUnit unitOne({"--listen", "10.77.1.2"}, &first);
  SimUnit unitTwo({"--listen", "10.77.2.2"}, &second);
  ASSERT_TRUE(unitOne.ready()) << unitOne.error();
  ASSERT_TRUE(unitTwo.ready()) << unitTwo.error();

  const CliRun all = runCli({"discover", "--wait", "500"});
  ASSERT_EQ(all.status, 0) << all.shown();
  EXPECT_EQ(sortedLines(all.out), (std::vector<std::string>{"10.77.1.2", "10.77.2.2"}));

  const CliRun json = runCli({"discover", "--wait", "500", "--json"});
  ASSERT_EQ(json.status, 0) << json.shown();
  std::string why;
  EXPECT_TRUE(jsonHolds(json.out, "(.gateways | sort) == [\"10.77.1.2\", \"10.77.2.2\"]", &why)) << why;

  const CliRun one = runCli({"discover", "--wait", "500", "--interface", toFirst.nameA});
  ASSERT_EQ(one.status, 0) << one.shown();
  EXPECT_EQ(one.out, "10.77.1.2\n");

  const CliRun none = runCli({"discover", "--wait", "100", "--interface", "nosuch0"});
  EXPECT_EQ(none.status, 1) << none.shown();
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, std::string("lanrpc: the search for gateways failed: ") + lanrpc_strerror(LANRPC_E_INTERFACE) + "\n");
}

}  // namespace
