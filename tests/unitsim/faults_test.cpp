// What a client sees of each injected fault.
#include "unit_exchange.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace unitexchange {
namespace {

// CPU time, user and system, that process `pid` has used so far.
std::chrono::milliseconds cpuTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // utime and stime are the 14th and 15th fields; the 3rd follows the name.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string skipped;
    for (int field = 3; field < 14; ++field)
        fields >> skipped;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    return std::chrono::milliseconds((utime + stime) * 1000 / ::sysconf(_SC_CLK_TCK));
}

// Sends zeros on `fd` until `limit` bytes are out or nothing more has gone
// out for `stall`; how many bytes went.
size_t sendUntilBlocked(int fd, size_t limit, std::chrono::milliseconds stall)
{
    const Bytes chunk(16 * 1024, 0);
    size_t sent = 0;
    while (sent < limit) {
        const ssize_t n = ::send(fd, chunk.data(), std::min(chunk.size(), limit - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, static_cast<int>(stall.count())) == 0)
            break;
    }
    return sent;
}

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
        {"twice:portmap:3", normalGetPortReply(0x50) + normalGetPortReply(0x50), ReadStatus::Timeout},
        {"next-xid:portmap:3", normalGetPortReply(0x51), ReadStatus::Timeout},
        // A short record: the mark gives the cut length.
        {"cut=0:portmap:3", record(words({0x50, 1, 0, 0, 0, 0})), ReadStatus::Timeout},
        {"cut=3:portmap:3", record(words({0x50, 1, 0, 0, 0, 0}) + Bytes{0, 0, 4}), ReadStatus::Timeout},
        {"cut=8:portmap:3", normalGetPortReply(0x50), ReadStatus::Timeout},
        {"stop-reading:portmap:3", {}, ReadStatus::Timeout},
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

TEST_F(Faults, StopReadingBlocksTheSenderWhileTheUnitIdlesAndServesOthers)
{
    ASSERT_TRUE(startUnit({"--fault", "stop-reading:portmap:3:2"}));
    RawTcp stuck;
    ASSERT_TRUE(stuck.connect(kHost, kPortmapPort));
    EXPECT_EQ(exchange(stuck, call(1, kPortmap, 2, 0, {})).xid, 1U);
    ASSERT_TRUE(stuck.send(getPort(0x50) + getPort(0x51)));

    // The unit reads nothing more: once the socket buffers on both sides are
    // full (a few MB on loopback), sending blocks.
    constexpr size_t kLimit = 16 * 1024 * 1024;
    EXPECT_LT(sendUntilBlocked(stuck.fd(), kLimit, 500ms), kLimit);
    const auto cpuBefore = cpuTime(unit().pid());
    Bytes got;
    EXPECT_EQ(stuck.readExact(1, got, 500ms), ReadStatus::Timeout) << "neither answered nor closed";
    EXPECT_LT(cpuTime(unit().pid()) - cpuBefore, 100ms) << "the unit spins over the stuck connection";

    // Other connections are served meanwhile; the call after the stop was
    // never taken in.
    EXPECT_EQ(exchangeOnce(kPortmapPort, call(2, kPortmap, 2, 0, {})).xid, 2U);
    const auto calls = unit().received("pmap-tcp");
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[1].xid(), 0x50U);

    // A stopped connection ends when the client ends it.
    RawTcp leaving;
    ASSERT_TRUE(leaving.connect(kHost, kPortmapPort));
    ASSERT_TRUE(leaving.send(getPort(0x52)));
    ASSERT_TRUE(unit().waitReceived(4));
    ::shutdown(leaving.fd(), SHUT_WR);
    EXPECT_TRUE(leaving.closedByPeer());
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
    // The first matching fault with uses left applies; one whose first call
    // is still ahead lets the call through to the next.
    ASSERT_TRUE(startUnit({"--fault", "wrong-xid:portmap:3:2:2", "--fault", "accept-status=1:portmap:*:1",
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
        {10, kGetPort, 10, 1},                         // accept-status, once
        {11, kGetPort, 10, 0}, {12, kGetPort, 11, 0}, // from the second call: wrong-xid, twice
        {13, kGetPort, 13, 0}, {14, 0, 14, 0},         // then no fault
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
        size_t answers; // datagrams that come back, each as below
        uint32_t replyXid;
        size_t size;
    };
    const Case cases[] = {
        {"silence:portmap:3", 0, 0, 0},
        {"close:portmap:3", 0, 0, 0},
        {"close-after-mark:portmap:3", 0, 0, 0},
        {"stop-reading:portmap:3", 0, 0, 0},
        {"wrong-xid:portmap:3", 1, 0x1F, 28},
        {"next-xid:portmap:3", 1, 0x21, 28},
        {"fragmented:portmap:3", 1, 0x20, 28},
        {"oversized:portmap:3", 1, 0x20, 2024},
        {"twice:portmap:3", 2, 0x20, 28},
        {"cut=1:portmap:3", 1, 0x20, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        unit_.reset();
        ASSERT_TRUE(startUnit({"--fault", c.fault}));
        const Bytes datagram = callMessage(0x20, kPortmap, 2, kGetPort, getPortArgs(kCore, 1));
        const auto answers =
            udpAnswers(kHost, kPortmapPort, datagram, c.answers > 0 ? 2000ms : 300ms, 300ms);
        ASSERT_EQ(answers.size(), c.answers);
        for (const Bytes &reply : answers) {
            ASSERT_EQ(reply.size(), c.size);
            EXPECT_EQ(wordAt(reply, 0), c.replyXid);
            // The port, then zeros up to the size (or cut short of the port).
            Bytes results = words({kCorePort}) + Bytes(c.size, 0);
            results.resize(c.size - 24);
            EXPECT_EQ(Bytes(reply.begin() + 24, reply.end()), results);
        }
    }
}

} // namespace
} // namespace unitexchange
