// What a client sees of each injected fault.
#include "unit_exchange.hpp"

namespace unitexchange {
namespace {

class Faults : public UnitTest {
protected:
    // The normal reply to GETPORT for the core program, record mark included.
    static Bytes normalGetPortReply(uint32_t xid) { return record(words({xid, 1, 0, 0, 0, 0, kCorePort})); }
    static Bytes getPort(uint32_t xid) { return call(xid, kPortmap, 2, kGetPort, getPortArgs(kCore, 1)); }
};

TEST_F(Faults, EachKindOverTcp)
{
    struct Case {
        const char *fault;
        // What arrives for GETPORT with xid 0x50; empty: nothing.
        Bytes reply;
        ReadStatus after; // once the reply (if any) is read
    };
    const Case cases[] = {
        {"silence:portmap:3", {}, ReadStatus::Timeout},
        {"close:portmap:3", {}, ReadStatus::Closed},
        {"close-after-mark:portmap:3", words({0x8000001CU}), ReadStatus::Closed},
        {"wrong-xid:portmap:3", normalGetPortReply(0x4F), ReadStatus::Timeout},
        {"accept-status=5:portmap:3", record(words({0x50, 1, 0, 0, 0, 5})), ReadStatus::Timeout},
        {"oversized:portmap:*", record(words({0x50, 1, 0, 0, 0, 0, kCorePort}) + Bytes(1996, 0)),
         ReadStatus::Timeout},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        unit_.reset();
        ASSERT_TRUE(startUnit({"--fault", c.fault}));
        RawTcp connection;
        ASSERT_TRUE(connection.connect(kHost, kPortmapPort));
        ASSERT_TRUE(connection.send(getPort(0x50)));
        Bytes got;
        if (!c.reply.empty()) {
            ASSERT_EQ(connection.readExact(c.reply.size(), got), ReadStatus::Ok);
            EXPECT_EQ(got, c.reply);
        }
        got.clear();
        EXPECT_EQ(connection.readExact(1, got, 300ms), c.after);
        EXPECT_EQ(unit().received("pmap-tcp").size(), 1U);
    }
}

TEST_F(Faults, FragmentedReplyComesInThreePacedFragments)
{
    ASSERT_TRUE(startUnit({"--fault", "fragmented:config:1"}));
    RawTcp config;
    ASSERT_TRUE(config.connect(kHost, kConfigPort));
    ASSERT_TRUE(config.send(call(3, kConfig, 1, 1, words({0}) + text(""))));

    const auto start = std::chrono::steady_clock::now();
    std::vector<Bytes> fragments;
    Bytes message;
    ASSERT_EQ(config.readRecord(message, 2s, &fragments), ReadStatus::Ok);
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(message, words({3, 1, 0, 0, 0, 0, 0}) + text("inst0"));
    ASSERT_EQ(fragments.size(), 3U);
    size_t total = 0;
    for (size_t i = 0; i < fragments.size(); ++i) {
        const uint32_t mark = wordAt(fragments[i], 0);
        EXPECT_EQ((mark & 0x80000000U) != 0, i == 2) << "fragment " << i;
        EXPECT_EQ(mark & 0x7FFFFFFFU, fragments[i].size() - 4);
        EXPECT_GT(fragments[i].size(), 4U);
        total += fragments[i].size() - 4;
    }
    EXPECT_EQ(total, message.size());
    EXPECT_GE(elapsed, 30ms) << "fragments were not sent apart";
}

TEST_F(Faults, MatchingByProgramProcedureAndCount)
{
    // The first matching fault with uses left applies.
    ASSERT_TRUE(startUnit({"--fault", "wrong-xid:portmap:3:2", "--fault", "accept-status=1:portmap:*:1",
                           "--fault", "close:core:*"}));
    RawTcp pmap;
    ASSERT_TRUE(pmap.connect(kHost, kPortmapPort));
    struct Step {
        uint32_t xid;
        uint32_t procedure;
        uint32_t replyXid;
        uint32_t acceptStat;
    };
    const Step steps[] = {
        {10, kGetPort, 9, 0}, {11, kGetPort, 10, 0}, // wrong-xid, twice
        {12, kGetPort, 12, 1},                       // then accept-status, once
        {13, kGetPort, 13, 0}, {14, 0, 14, 0},       // then no fault
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.xid);
        const Bytes args = s.procedure == kGetPort ? getPortArgs(kCore, 1) : Bytes{};
        const Reply reply = exchange(pmap, call(s.xid, kPortmap, 2, s.procedure, args));
        EXPECT_EQ(reply.xid, s.replyXid);
        EXPECT_EQ(reply.acceptStat, s.acceptStat);
    }
    // `*` covers every procedure of the core program; other programs keep working.
    for (uint32_t procedure : {kCreateLink, kDestroyLink, 0U}) {
        RawTcp core;
        ASSERT_TRUE(core.connect(kHost, kCorePort));
        ASSERT_TRUE(core.send(call(1, kCore, 1, procedure, createLinkArgs("inst0"))));
        EXPECT_TRUE(core.closedByPeer()) << "procedure " << procedure;
    }
    EXPECT_EQ(exchangeOnce(kAbortPort, call(2, kAbort, 1, kDeviceAbort, words({5}))).result(0), 4U);
}

TEST_F(Faults, AcceptStatusFaultDoesNotCarryOutTheCall)
{
    ASSERT_TRUE(startUnit({"--fault", "accept-status=5:core:10:1"}));
    RawTcp core;
    ASSERT_TRUE(core.connect(kHost, kCorePort));
    EXPECT_EQ(exchange(core, call(1, kCore, 1, kCreateLink, createLinkArgs("inst0"))).results, Bytes{});
    EXPECT_EQ(exchange(core, call(2, kCore, 1, kCreateLink, createLinkArgs("inst0"))).result(1), 0x100U);
}

TEST_F(Faults, OverUdp)
{
    struct Case {
        const char *fault;
        bool answered;
        uint32_t replyXid;
        size_t size;
    };
    const Case cases[] = {
        {"silence:portmap:3", false, 0, 0},
        {"close:portmap:3", false, 0, 0},
        {"close-after-mark:portmap:3", false, 0, 0},
        {"wrong-xid:portmap:3", true, 0x1F, 28},
        {"fragmented:portmap:3", true, 0x20, 28},
        {"oversized:portmap:3", true, 0x20, 2024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        unit_.reset();
        ASSERT_TRUE(startUnit({"--fault", c.fault}));
        const Bytes datagram = callMessage(0x20, kPortmap, 2, kGetPort, getPortArgs(kCore, 1));
        const auto reply = udpExchange(kHost, kPortmapPort, datagram, c.answered ? 2000ms : 300ms);
        ASSERT_EQ(reply.has_value(), c.answered);
        if (reply) {
            EXPECT_EQ(reply->size(), c.size);
            EXPECT_EQ(wordAt(*reply, 0), c.replyXid);
            EXPECT_EQ(wordAt(*reply, 24), kCorePort);
        }
    }
}

} // namespace
} // namespace unitexchange
