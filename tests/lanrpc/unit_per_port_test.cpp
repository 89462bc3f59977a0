// One station, several units: every unit keeps the factory address
// 192.168.0.254 and sits behind a network port of the station's own, and
// every port carries the same address 192.168.0.10/24. A session bound to a
// port (lanrpc_options.bind_interface) reaches the unit behind that port and
// no other; so does the default session once lanrpc_set_default_options
// names the port.
//
// The station is the sandbox's primary namespace (the test's thread); each
// unit runs in a namespace of its own, joined to the station by a veth pair
// whose station end is the port. Nothing leaves these namespaces.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"

namespace {

using namespace testsupport;

constexpr char kFactoryAddress[] = "192.168.0.254";
constexpr char kStationCidr[] = "192.168.0.10/24";

// What tells the units apart.
struct UnitBehindPort {
    const char *port;
    const char *serial;
    const char *mac;
};
constexpr UnitBehindPort kUnits[] = {
    {"port1", "111111", "0A0000000111"},
    {"port2", "222222", "0A0000000222"},
};

// The station's ports and the units behind them.
//
// Two ports with one address: the kernel takes the same address on both and
// keeps a connected route 192.168.0.0/24 per port. A socket bound to a port
// (SO_BINDTODEVICE) is routed by that port's route, so each session's
// connections and its broadcasts leave through its own port, with
// 192.168.0.10 as their source. An unbound connection takes the first
// port's route; an unbound search still asks through every port, as it names
// the port with each query.
//
// Replies: the unit behind the second port answers from 192.168.0.254
// through the second port, but the route back to 192.168.0.254 that a
// lookup without a port finds is the first port's. Strict reverse-path
// filtering (rp_filter=1) therefore drops everything that arrives through
// any port but the first: connections time out, searches find nothing.
// Loose filtering (2: the source must be reachable through some port) or
// none (0) lets each port's replies in. The kernel applies the larger of
// conf.all and the port's own value, so both are set; a new namespace starts
// with the values of the machine's own, which may well be 1.
//
// ARP needs nothing beyond the defaults: each port asks for 192.168.0.254
// and answers for 192.168.0.10 on its own link, and the address is the same
// whichever port answers (arp_ignore 0, 1 or 2 and arp_announce 0, 1 or 2
// all work).
// arp_filter must stay 0: with 1 the kernel answers an ARP request only
// through the port it would route the asker's address out of (the first),
// so the units behind the other ports could not resolve the station.
class Station {
public:
    // `settings`: sysctl assignments for the station, made once the ports exist.
    Station(NetnsSandbox &net, const std::vector<std::string> &settings,
            const std::vector<std::string> &unitOptions = {})
        : net_(net)
    {
        ok_ = net.ok();
        for (const UnitBehindPort &unit : kUnits)
            ok_ = ok_ && addPort(unit.port);
        ok_ = ok_ && apply(settings);
        for (size_t i = 0; ok_ && i < std::size(kUnits); ++i) {
            std::vector<std::string> options{"--listen", kFactoryAddress, "--serial", kUnits[i].serial,
                                             "--mac",    kUnits[i].mac};
            options.insert(options.end(), unitOptions.begin(), unitOptions.end());
            units_.push_back(std::make_unique<SimUnit>(options, namespaces_[i]));
            ok_ = units_.back()->ready();
        }
    }

    bool ok() const { return ok_; }
    SimUnit &unit(size_t index) { return *units_[index]; }

    // Broadcast queries each unit has received so far.
    std::vector<size_t> queriesSeen() const
    {
        std::vector<size_t> counts;
        for (const auto &unit : units_)
            counts.push_back(unit->received("pmap-udp").size());
        return counts;
    }

private:
    // A veth pair: `port` in the station, eth0 in a new namespace for the unit.
    bool addPort(const std::string &port)
    {
        Netns &ns = net_.addNamespace();
        namespaces_.push_back(&ns);
        Netns &station = net_.primary();
        return ns.ok() &&
               station.ip({"link", "add", port, "type", "veth", "peer", "name", "eth0", "netns", ns.name()}) == 0 &&
               station.ip({"addr", "add", kStationCidr, "dev", port}) == 0 &&
               ns.ip({"addr", "add", std::string(kFactoryAddress) + "/24", "dev", "eth0"}) == 0 &&
               station.ip({"link", "set", port, "up"}) == 0 && ns.ip({"link", "set", "eth0", "up"}) == 0;
    }

    bool apply(const std::vector<std::string> &settings)
    {
        std::vector<std::string> command{"sysctl", "-q", "-w"};
        command.insert(command.end(), settings.begin(), settings.end());
        std::string output;
        const int code = net_.run(net_.primary(), command, 10s, &output);
        EXPECT_EQ(code, 0) << output;
        return code == 0;
    }

    NetnsSandbox &net_;
    std::vector<Netns *> namespaces_;
    std::vector<std::unique_ptr<SimUnit>> units_;
    bool ok_ = false;
};

// A setting for conf.all and every port: the kernel applies the larger of
// conf.all and the port's own value for both settings used here.
std::vector<std::string> onEveryPort(const std::string &setting, int value)
{
    std::vector<std::string> assignments;
    for (const std::string key : {"all", kUnits[0].port, kUnits[1].port})
        assignments.push_back("net.ipv4.conf." + key + "." + setting + "=" + std::to_string(value));
    return assignments;
}

// The station as the README tells to set it up: loose reverse-path
// filtering, ARP as it comes.
const std::vector<std::string> kLooseFilter = onEveryPort("rp_filter", 2);

lanrpc_options boundTo(const char *port)
{
    lanrpc_options options{};
    options.size = sizeof options;
    options.reply_timeout_ms = 3000;
    options.connect_timeout_ms = 1500;
    options.bind_interface = port;
    return options;
}

struct SessionCloser {
    void operator()(lanrpc_session *session) const { lanrpc_close(session); }
};
using Session = std::unique_ptr<lanrpc_session, SessionCloser>;

Session openBound(const char *port, int32_t *code)
{
    const lanrpc_options options = boundTo(port);
    lanrpc_session *session = nullptr;
    *code = lanrpc_open(kFactoryAddress, &options, &session);
    return Session(session);
}

// The unit's identification, asked for on a link to its interface.
std::string askIdentity(lanrpc_session *session, int32_t lid)
{
    const char query[] = "*IDN?\n";
    int32_t written = -1;
    EXPECT_EQ(lanrpc_write(session, lid, query, sizeof query - 1, LANRPC_FLAG_END, &written), LANRPC_OK);
    EXPECT_EQ(written, static_cast<int32_t>(sizeof query - 1));
    char reply[256] = {};
    int32_t count = 0;
    EXPECT_EQ(lanrpc_read(session, lid, reply, sizeof reply, LANRPC_FLAG_TERMCHRSET, '\n', &count, nullptr),
              LANRPC_OK);
    return std::string(reply, static_cast<size_t>(count));
}

std::vector<std::string> discover(const char *interfaceName, int32_t *code)
{
    char addresses[4][16] = {};
    int32_t count = -1;
    *code = lanrpc_discover(interfaceName, 300, addresses, 4, &count);
    EXPECT_LE(count, 4) << "more servers than the test has room for";
    std::vector<std::string> found;
    for (int32_t i = 0; i < count && i < 4; ++i)
        found.emplace_back(addresses[i]);
    return found;
}

TEST(UnitPerPort, EachBoundSessionReachesTheUnitBehindItsPort)
{
    NetnsSandbox net;
    Station station(net, kLooseFilter);
    ASSERT_TRUE(station.ok());

    // Both sessions open at once, each with a connection through its port.
    Session sessions[std::size(kUnits)];
    for (size_t i = 0; i < std::size(kUnits); ++i) {
        int32_t code = 0;
        sessions[i] = openBound(kUnits[i].port, &code);
        ASSERT_EQ(code, LANRPC_OK) << kUnits[i].port << ": " << lanrpc_strerror(code);
    }
    int32_t lids[std::size(kUnits)] = {};
    for (size_t i = 0; i < std::size(kUnits); ++i)
        ASSERT_EQ(lanrpc_link(sessions[i].get(), 0, 0, 0, &lids[i]), LANRPC_OK) << kUnits[i].port;

    for (size_t i = 0; i < std::size(kUnits); ++i) {
        SCOPED_TRACE(kUnits[i].port);
        lanrpc_session *session = sessions[i].get();
        char serial[9] = {};
        ASSERT_EQ(lanrpc_serial_number(session, 0, serial), LANRPC_OK);
        EXPECT_STREQ(serial, kUnits[i].serial);
        char mac[13] = {};
        ASSERT_EQ(lanrpc_mac_address(session, 0, mac), LANRPC_OK);
        EXPECT_STREQ(mac, kUnits[i].mac);
        const std::string identity = askIdentity(session, lids[i]);
        EXPECT_NE(identity.find(std::string(", ") + kUnits[i].serial + ","), std::string::npos) << identity;
    }
    // Each unit saw the calls of its own session only: one write each.
    for (size_t i = 0; i < std::size(kUnits); ++i) {
        size_t writes = 0;
        for (const ReceivedRecord &record : station.unit(i).received("core"))
            writes += record.procedure() == 11; // device_write
        EXPECT_EQ(writes, 1U) << kUnits[i].port;
    }

    // A session bound to no port goes by the route found first, the first
    // port's: an updater that names no port reaches that unit only.
    lanrpc_session *unbound = nullptr;
    ASSERT_EQ(lanrpc_open(kFactoryAddress, nullptr, &unbound), LANRPC_OK);
    const Session closer(unbound);
    char serial[9] = {};
    ASSERT_EQ(lanrpc_serial_number(unbound, 0, serial), LANRPC_OK);
    EXPECT_STREQ(serial, kUnits[0].serial);
}

// What one session's service-request handler was given.
struct Requests {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> handles;

    static void LANRPC_CALL handler(void *context, const char *handle, int32_t length)
    {
        auto *self = static_cast<Requests *>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->handles.emplace_back(handle, static_cast<size_t>(length));
        self->arrived.notify_all();
    }
    std::vector<std::string> waitForOne()
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived.wait_for(lock, 5s, [this] { return !handles.empty(); });
        return handles;
    }
};

// The unit connects back to 192.168.0.10, the address of every port; the
// connection arrives through the port the unit sits behind and reaches the
// listener bound to that port, the session's own.
TEST(UnitPerPort, ServiceRequestsComeBackThroughEachSessionsPort)
{
    NetnsSandbox net;
    Station station(net, kLooseFilter, {"--srq-on-enable"});
    ASSERT_TRUE(station.ok());

    Session sessions[std::size(kUnits)];
    Requests requests[std::size(kUnits)];
    for (size_t i = 0; i < std::size(kUnits); ++i) {
        SCOPED_TRACE(kUnits[i].port);
        int32_t code = 0;
        sessions[i] = openBound(kUnits[i].port, &code);
        ASSERT_EQ(code, LANRPC_OK) << lanrpc_strerror(code);
        int32_t lid = 0;
        ASSERT_EQ(lanrpc_link(sessions[i].get(), 0, 0, 0, &lid), LANRPC_OK);
        const std::string handle = std::string("srq-") + kUnits[i].port;
        ASSERT_EQ(lanrpc_srq_enable(sessions[i].get(), lid, handle.data(), static_cast<int32_t>(handle.size()),
                                    &Requests::handler, &requests[i]),
                  LANRPC_OK);
    }
    for (size_t i = 0; i < std::size(kUnits); ++i)
        EXPECT_EQ(requests[i].waitForOne(), std::vector<std::string>{std::string("srq-") + kUnits[i].port});
}

// A search bound to a port asks through that port only and finds the one
// unit behind it. Without a port it asks through both; both units answer
// from the same address, which is listed once.
TEST(UnitPerPort, SearchThroughOnePortFindsTheUnitBehindIt)
{
    NetnsSandbox net;
    Station station(net, kLooseFilter);
    ASSERT_TRUE(station.ok());

    for (size_t i = 0; i < std::size(kUnits); ++i) {
        SCOPED_TRACE(kUnits[i].port);
        const std::vector<size_t> before = station.queriesSeen();
        int32_t code = 0;
        EXPECT_EQ(discover(kUnits[i].port, &code), std::vector<std::string>{kFactoryAddress});
        EXPECT_EQ(code, LANRPC_OK);
        const std::vector<size_t> after = station.queriesSeen();
        for (size_t j = 0; j < std::size(kUnits); ++j)
            EXPECT_EQ(after[j] > before[j], i == j) << "queries reaching the unit behind " << kUnits[j].port;
    }

    const std::vector<size_t> before = station.queriesSeen();
    int32_t code = 0;
    EXPECT_EQ(discover(nullptr, &code), std::vector<std::string>{kFactoryAddress});
    EXPECT_EQ(code, LANRPC_OK);
    const std::vector<size_t> after = station.queriesSeen();
    for (size_t j = 0; j < std::size(kUnits); ++j)
        EXPECT_GT(after[j], before[j]) << "queries reaching the unit behind " << kUnits[j].port;
}

// Station settings that lose the unit behind the second port, what an
// operator sees when the station is not set up as the README says. The
// first port's route is the one a lookup without a port finds, so the first
// port keeps working either way.
//  - Strict reverse-path filtering drops every reply through the second
//    port: the connection times out, the search finds nothing.
//  - arp_filter=1 keeps the station from answering ARP through the second
//    port. A unit answering a search must ask for the station's address
//    first, so the search finds nothing. (A connection may still open, as
//    the unit learns the station's address from the station's own request;
//    nothing here relies on that.)
TEST(UnitPerPort, StationSettingsThatLoseTheSecondPort)
{
    struct Case {
        const char *name;
        std::vector<std::string> settings;
        bool connectionLost;
    };
    std::vector<std::string> arpFilter = onEveryPort("arp_filter", 1);
    arpFilter.insert(arpFilter.end(), kLooseFilter.begin(), kLooseFilter.end());
    const Case cases[] = {
        {"strict reverse-path filter", onEveryPort("rp_filter", 1), true},
        {"ARP filter", arpFilter, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NetnsSandbox net;
        Station station(net, c.settings);
        ASSERT_TRUE(station.ok());

        int32_t code = 0;
        EXPECT_EQ(discover(kUnits[0].port, &code), std::vector<std::string>{kFactoryAddress});
        EXPECT_EQ(discover(kUnits[1].port, &code), std::vector<std::string>{});
        EXPECT_EQ(code, LANRPC_OK);
        const Session first = openBound(kUnits[0].port, &code);
        EXPECT_EQ(code, LANRPC_OK) << lanrpc_strerror(code);
        if (c.connectionLost) {
            const Session second = openBound(kUnits[1].port, &code);
            EXPECT_EQ(code, LANRPC_E_CONNECT) << lanrpc_strerror(code);
        }
    }
}

// The updater's way: the first family's exports on the default session,
// which lanrpc_set_default_options binds to a port. The search then asks
// through that port only, and the next link opens the connection through
// it, also after a switch to another port.
TEST(UnitPerPort, DefaultSessionFollowsItsBindInterface)
{
    NetnsSandbox net;
    Station station(net, kLooseFilter);
    ASSERT_TRUE(station.ok());

    for (const size_t index : {size_t{1}, size_t{0}}) {
        const UnitBehindPort &unit = kUnits[index];
        SCOPED_TRACE(unit.port);
        const lanrpc_options options = boundTo(unit.port);
        ASSERT_EQ(lanrpc_set_default_options(&options), LANRPC_OK);

        const std::vector<size_t> before = station.queriesSeen();
        char text[16] = {};
        ASSERT_EQ(findLanrpcServer(0, text), 1);
        EXPECT_STREQ(text, kFactoryAddress);
        const std::vector<size_t> after = station.queriesSeen();
        for (size_t j = 0; j < std::size(kUnits); ++j)
            EXPECT_EQ(after[j] > before[j], j == index) << "queries reaching the unit behind " << kUnits[j].port;

        int32_t lid = 0;
        ASSERT_EQ(create_link(kFactoryAddress, 0, 0, 0, &lid), 0);
        char serial[8] = {};
        ASSERT_EQ(serial_number(0, serial), 0);
        EXPECT_EQ(std::string(serial, strnlen(serial, sizeof serial)), unit.serial);
        char mac[13] = {};
        ASSERT_EQ(mac_address(0, mac), 0);
        EXPECT_STREQ(mac, unit.mac);
    }
    disconnectEth488();
    const lanrpc_options unbound{};
    EXPECT_EQ(lanrpc_set_default_options(&unbound), LANRPC_OK);
}

} // namespace
