// findLanrpcServer on networks made of namespaces: an operator namespace
// (the test's own) and one namespace per simulated unit, joined by a bridge
// in a namespace of its own. Every broadcast stays inside them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace testsupport;

// One network segment: a bridge that the operator and the units join.
class Lan {
public:
    // The operator (the sandbox's primary namespace) joins with `operatorCidr`.
    Lan(NetnsSandbox &net, const std::string &operatorCidr) : net_(net), switch_(net.addNamespace())
    {
        ok_ = switch_.ok() && switch_.ip({"link", "add", "br0", "type", "bridge"}) == 0 &&
              switch_.ip({"link", "set", "br0", "up"}) == 0 && attach(net.primary(), operatorCidr);
        EXPECT_TRUE(ok_) << "cannot build the network";
    }

    // A unit in a namespace of its own on this segment, serving at `address`.
    SimUnit &addUnit(const std::string &address, std::vector<std::string> extra = {})
    {
        Netns &ns = net_.addNamespace();
        ok_ = ok_ && ns.ok() && attach(ns, address + "/24");
        std::vector<std::string> args = {"--listen", address};
        args.insert(args.end(), extra.begin(), extra.end());
        units_.push_back(std::make_unique<SimUnit>(args, &ns));
        EXPECT_TRUE(units_.back()->ready()) << units_.back()->error();
        return *units_.back();
    }

    bool ok() const { return ok_; }

private:
    bool attach(Netns &ns, const std::string &cidr)
    {
        VethPair names;
        return net_.addVeth(ns, cidr, switch_, "", &names) &&
               switch_.ip({"link", "set", names.nameB, "master", "br0"}) == 0;
    }

    NetnsSandbox &net_;
    Netns &switch_;
    std::vector<std::unique_ptr<SimUnit>> units_;
    bool ok_ = false;
};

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
    Lan lan(net, "10.77.0.1/24");
    ASSERT_TRUE(lan.ok());
    EXPECT_EQ(findLanrpcServer(0, text.bytes), 0);
    EXPECT_EQ(findLanrpcServer(1, text.bytes), -1);
    EXPECT_TRUE(text.untouched());
}

TEST(Discovery, OneUnitIsListedByItsAddress)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    Lan lan(net, "10.1.2.1/24");
    SimUnit &unit = lan.addUnit("10.1.2.3");
    ASSERT_TRUE(lan.ok());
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
    const auto seen = queries(unit);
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
    Lan lan(net, "10.77.0.1/24");
    lan.addUnit("10.77.0.11", {"--broadcast-delay", "80"});
    SimUnit &second = lan.addUnit("10.77.0.12");
    SimUnit &third = lan.addUnit("10.77.0.13", {"--broadcast-delay", "40"});
    ASSERT_TRUE(lan.ok());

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
    second.stop();
    third.stop();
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
    Lan lan(net, "10.77.0.1/24");
    SimUnit &without = lan.addUnit("10.77.0.20", {"--no-core"});
    lan.addUnit("10.77.0.21");
    ASSERT_TRUE(lan.ok());
    Text text;
    EXPECT_EQ(findLanrpcServer(0, text.bytes), 1);
    EXPECT_EQ(text.str(), "10.77.0.21");
    EXPECT_EQ(queries(without).size(), 8U) << "it was asked and answered port 0";
}

TEST(Discovery, UnitBehindTheSecondInterfaceIsFound)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok()) << net.error();
    Lan first(net, "10.77.0.1/24");
    SimUnit &a = first.addUnit("10.77.0.30");
    Lan second(net, "10.88.0.1/24");
    SimUnit &b = second.addUnit("10.88.0.40");
    ASSERT_TRUE(first.ok() && second.ok());

    Text text;
    ASSERT_EQ(findLanrpcServer(0, text.bytes), 2);
    EXPECT_EQ(text.str(), "10.77.0.30");
    Text other;
    EXPECT_EQ(findLanrpcServer(1, other.bytes), 2);
    EXPECT_EQ(other.str(), "10.88.0.40");
    // Each query left through the interface of its own address only.
    EXPECT_EQ(queries(a).size(), 8U);
    EXPECT_EQ(queries(b).size(), 8U);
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
