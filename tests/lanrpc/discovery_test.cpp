// findLanrpcServer on networks made of namespaces: an operator namespace
// (the test's own) and one namespace per simulated unit, joined by a bridge
// in a namespace of its own. Every broadcast stays inside them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lanrpc.h"
#include "lan_segment.hpp"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace testsupport;

// A caller's text buffer, filled beforehand so that an untouched one shows.
struct Text {
    char bytes[32];
    Text() { std::memset(bytes, '#', sizeof bytes); }
    bool untouched() const
    {
        return std::all_of(std::begin(bytes), std::end(bytes), [](char c) { return c == '#'; });
    }
    std::string str() const { return std::string(bytes, strnlen(bytes, sizeof bytes)); }
};

std::vector<ReceivedRecord> queries(const SimUnit &unit) { return unit.received("pmap-udp"); }

TEST(Discovery, NoServerLeavesTheTextAndTheListEmpty)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    Text text;
    EXPECT_EQ(findLanrpcServer(3, text.bytes), -1) << "first call after loading";
    LanSegment lan(net, "10.77.0.1/24");
    ASSERT_TRUE(lan.ok()) << lan.error();
    EXPECT_EQ(findLanrpcServer(0, text.bytes), 0);
    EXPECT_EQ(findLanrpcServer(1, text.bytes), -1);
    EXPECT_TRUE(text.untouched());
}

TEST(Discovery, OneUnitIsListedByItsAddress)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    LanSegment lan(net, "10.1.2.1/24");
    SimUnit *unit = lan.addUnit("10.1.2.3");
    ASSERT_TRUE(unit) << lan.error();
    Text text;
    ASSERT_EQ(findLanrpcServer(0, text.bytes), 1);
    EXPECT_EQ(text.str(), "10.1.2.3");
    for (int32_t index : {1, 2, -1, 256}) {
        Text other;
        EXPECT_EQ(findLanrpcServer(index, other.bytes), -1) << "index " << index;
        EXPECT_TRUE(other.untouched());
    }

    // Eight passes from the operator's one address: eight queries, each a
    // portmapper GETPORT for the core program over TCP, with one xid.
    const auto seen = queries(*unit);
    ASSERT_EQ(seen.size(), 8U);
    for (const ReceivedRecord &q : seen) {
        ASSERT_EQ(q.bytes.size(), 56U);
        const uint32_t expected[] = {seen[0].word(0), 0, 2, 100000, 2, 3, 0, 0, 0, 0, 395183, 1, 6, 0};
        for (size_t w = 0; w < std::size(expected); ++w)
            EXPECT_EQ(q.word(4 * w), expected[w]) << "word " << w;
    }
}

TEST(Discovery, UnitsAreListedInTheOrderOfTheirFirstAnswer)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    LanSegment lan(net, "10.77.0.1/24");
    lan.addUnit("10.77.0.11", {"--broadcast-delay", "80"});
    SimUnit *second = lan.addUnit("10.77.0.12");
    SimUnit *third = lan.addUnit("10.77.0.13", {"--broadcast-delay", "40"});
    ASSERT_TRUE(lan.ok()) << lan.error();

    Text text;
    ASSERT_EQ(findLanrpcServer(0, text.bytes), 3);
    EXPECT_EQ(text.str(), "10.77.0.12");
    const char *expected[] = {"10.77.0.12", "10.77.0.13", "10.77.0.11"};
    for (int32_t index = 1; index < 3; ++index) {
        Text entry;
        EXPECT_EQ(findLanrpcServer(index, entry.bytes), 3);
        EXPECT_EQ(entry.str(), expected[index]);
    }
    EXPECT_EQ(findLanrpcServer(3, text.bytes), -1);

    // A new search replaces the list, also when it finds fewer.
    second->stop();
    third->stop();
    Text again;
    ASSERT_EQ(findLanrpcServer(0, again.bytes), 1);
    EXPECT_EQ(again.str(), "10.77.0.11");
    for (int32_t index : {1, 2}) {
        Text entry;
        EXPECT_EQ(findLanrpcServer(index, entry.bytes), -1) << "index " << index;
        EXPECT_TRUE(entry.untouched());
    }
}

TEST(Discovery, UnitWithoutTheCoreProgramIsNotListed)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    LanSegment lan(net, "10.77.0.1/24");
    SimUnit *without = lan.addUnit("10.77.0.20", {"--no-core"});
    lan.addUnit("10.77.0.21");
    ASSERT_TRUE(lan.ok()) << lan.error();
    Text text;
    EXPECT_EQ(findLanrpcServer(0, text.bytes), 1);
    EXPECT_EQ(text.str(), "10.77.0.21");
    EXPECT_EQ(queries(*without).size(), 8U) << "it was asked and answered port 0";
}

TEST(Discovery, UnitBehindTheSecondInterfaceIsFound)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    LanSegment first(net, "10.77.0.1/24");
    SimUnit *a = first.addUnit("10.77.0.30");
    LanSegment second(net, "10.88.0.1/24");
    SimUnit *b = second.addUnit("10.88.0.40");
    ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();

    Text text;
    ASSERT_EQ(findLanrpcServer(0, text.bytes), 2);
    EXPECT_EQ(text.str(), "10.77.0.30");
    Text other;
    EXPECT_EQ(findLanrpcServer(1, other.bytes), 2);
    EXPECT_EQ(other.str(), "10.88.0.40");
    // Each query left through the interface of its own address only.
    EXPECT_EQ(queries(*a).size(), 8U);
    EXPECT_EQ(queries(*b).size(), 8U);
}

TEST(Discovery, HostWithOnlyLoopbackSendsNoQuery)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    SimUnit unit; // on 127.0.0.1 of the operator's own namespace
    ASSERT_TRUE(unit.ready()) << unit.error();
    Text text;
    EXPECT_EQ(findLanrpcServer(0, text.bytes), 0);
    EXPECT_TRUE(text.untouched());
    EXPECT_TRUE(queries(unit).empty());
}

} // namespace
