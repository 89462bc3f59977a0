// The unit's portmapper, the RPC reply headers, and the log of calls.
#include "unit_exchange.hpp"

namespace unitexchange {
namespace {

// One GETPORT query and the port its reply must carry; a port of 0 means the portmapper reports
// the program as not registered.
struct PortCase {
    const char *what;
    uint32_t program;
    uint32_t version;
    uint32_t protocol;
    uint32_t port;
};

// Only the core and configuration programs at version 1 over TCP (protocol 6) are expected to be
// mapped. UDP (17), version 2, the abort program and an unknown program all expect 0.
const PortCase kDefaultPorts[] = {
    {"core over TCP", kCore, 1, 6, kCorePort},
    {"configuration over TCP", kConfig, 1, 6, kConfigPort},
    {"core over UDP", kCore, 1, 17, 0},
    {"core version 2", kCore, 2, 6, 0},
    {"abort program", kAbort, 1, 6, 0},
    {"unknown program", 12345, 1, 6, 0},
};

class Portmap : public UnitTest {};

TEST_F(Portmap, GetPortOverTcpAndUdp)
{
    ASSERT_TRUE(startUnit());
    RawTcp connection;
    ASSERT_TRUE(connection.connect(kHost, kPortmapPort));
    // Pre-incremented, so the cases use xids 41, 42, and so on, and each expected reply must echo
    // its own xid.
    uint32_t xid = 40;
    for (const PortCase &c : kDefaultPorts) {
        SCOPED_TRACE(c.what);
        const Bytes request = call(++xid, kPortmap, 2, kGetPort, getPortArgs(c.program, c.version, c.protocol));
        // Reply words as parseReply reads them: xid, type 1, reply_stat 0, a verifier of flavor 0
        // and length 0, accept_stat 0 at byte 20, then the port as the first result.
        const Bytes expected = words({xid, 1, 0, 0, 0, 0, c.port});

        // One TCP connection serves every case, so the portmapper must keep it open across calls.
        Bytes tcpReply;
        ASSERT_TRUE(connection.send(request));
        ASSERT_EQ(connection.readRecord(tcpReply), ReadStatus::Ok);
        EXPECT_EQ(tcpReply, expected);

        // call() prepends a 4-byte record mark that a UDP datagram does not carry.
        const Bytes datagram(request.begin() + 4, request.end()); // no record mark over UDP
        const auto udpReply = udpExchange(kHost, kPortmapPort, datagram);
        ASSERT_TRUE(udpReply.has_value());
        EXPECT_EQ(*udpReply, expected);
    }
}

TEST_F(Portmap, WithoutConfigurationProgram)
{
    ASSERT_TRUE(startUnit({"--no-config"}));
    // With --no-config, the configuration program maps to 0 while core keeps its default port.
    EXPECT_EQ(exchangeOnce(kPortmapPort, call(1, kPortmap, 2, kGetPort, getPortArgs(kConfig, 1))).result(0), 0U);
    EXPECT_EQ(exchangeOnce(kPortmapPort, call(2, kPortmap, 2, kGetPort, getPortArgs(kCore, 1))).result(0),
              kCorePort);
    RawTcp config;
    EXPECT_FALSE(config.connect(kHost, kConfigPort));
    // Nor is the program served on another port.
    EXPECT_EQ(exchangeOnce(kCorePort, call(3, kConfig, 1, 1, words({0, 0}))).acceptStat, 1U);
}

TEST_F(Portmap, AnnouncesThePortsActuallyBound)
{
    // Core port 0 leaves the choice of port to the system, so the portmapper must report the port
    // actually bound rather than kCorePort.
    ASSERT_TRUE(startUnit({"--core-port", "0", "--config-port=6001"}));
    const uint32_t core = exchangeOnce(kPortmapPort, call(1, kPortmap, 2, kGetPort, getPortArgs(kCore, 1))).result(0);
    ASSERT_NE(core, 0U);
    EXPECT_NE(core, kCorePort);
    const Reply created = exchangeOnce(static_cast<uint16_t>(core), call(2, kCore, 1, kCreateLink, createLinkArgs("inst0")));
    EXPECT_EQ(created.result(0), 0U);
    // The create-link reply carries the abort channel's port as its third result word.
    EXPECT_EQ(created.result(2), kAbortPort);
    EXPECT_EQ(exchangeOnce(kPortmapPort, call(3, kPortmap, 2, kGetPort, getPortArgs(kConfig, 1))).result(0), 6001U);
}

TEST_F(Portmap, AcceptStatusOfCallsItCannotServe)
{
    struct Case {
        const char *what;
        uint32_t program, version, procedure;
        uint32_t acceptStat;
        Bytes results;
    };
    // For example, "arguments cut short" sends two words, kCore and 1, where GETPORT needs four,
    // and expects accept_stat 4. The wrong-version case expects results 1, 1: the lowest and
    // highest versions served.
    const Case cases[] = {
        {"null procedure", kPortmap, 2, 0, 0, {}},
        {"unknown procedure", kPortmap, 2, 4, 3, {}},
        {"unknown program", 999, 1, 1, 1, {}},
        {"wrong version", kCore, 2, kCreateLink, 2, words({1, 1})},
        {"arguments cut short", kPortmap, 2, kGetPort, 4, {}},
    };
    ASSERT_TRUE(startUnit());
    RawTcp connection;
    ASSERT_TRUE(connection.connect(kHost, kPortmapPort));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case sends the same two argument words on one shared connection, so each reply
        // must also leave the connection usable.
        const Reply reply = exchange(connection, call(7, c.program, c.version, c.procedure, words({kCore, 1})));
        EXPECT_EQ(reply.xid, 7U);
        EXPECT_EQ(reply.type, 1U);
        EXPECT_EQ(reply.replyStat, 0U);
        EXPECT_EQ(reply.acceptStat, c.acceptStat);
        EXPECT_EQ(reply.results, c.results);
    }
}

TEST_F(Portmap, LogHoldsEveryRecordByteForByte)
{
    ASSERT_TRUE(startUnit());
    // Requested argument length larger than the arguments: trailing zeros.
    const Bytes padded = call(1, kPortmap, 2, kGetPort, getPortArgs(kCore, 1) + Bytes(12, 0));
    // Built without a record mark, so the UDP log entry is compared with the unmarked message.
    const Bytes datagram = callMessage(2, kPortmap, 2, kGetPort, getPortArgs(kConfig, 1));
    const Bytes link = call(3, kCore, 1, kCreateLink, createLinkArgs("inst0"));
    const Bytes abort = call(4, kAbort, 1, kDeviceAbort, words({0x999}));
    const Bytes config = call(5, kConfig, 1, 1, words({0}) + text(""));

    EXPECT_EQ(exchangeOnce(kPortmapPort, padded).result(0), kCorePort);
    ASSERT_TRUE(udpExchange(kHost, kPortmapPort, datagram).has_value());
    EXPECT_EQ(exchangeOnce(kCorePort, link).result(0), 0U);
    EXPECT_EQ(exchangeOnce(kAbortPort, abort).result(0), 4U);
    EXPECT_EQ(exchangeOnce(kConfigPort, config).result(0), 0U);

    // The log keeps the order of the calls across all channels. TCP entries include the record
    // mark and, for the padded call, its 12 trailing zeros.
    const std::vector<ReceivedRecord> log = unit().received();
    ASSERT_EQ(log.size(), 5U);
    const std::pair<const char *, const Bytes *> expected[] = {
        {"pmap-tcp", &padded}, {"pmap-udp", &datagram}, {"core", &link}, {"abort", &abort}, {"config", &config},
    };
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].channel, expected[i].first);
        EXPECT_EQ(log[i].bytes, *expected[i].second) << log[i].channel;
    }
    // The procedure number is decoded from the logged bytes of the create-link record.
    EXPECT_EQ(log[2].procedure(), kCreateLink);
}

TEST_F(Portmap, StopsCleanlyOnTerminate)
{
    ASSERT_TRUE(startUnit());
    const int status = unit().stop();
    // A unit killed by a signal fails WIFEXITED even if its status word looks like 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

} // namespace
} // namespace unitexchange
