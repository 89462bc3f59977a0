// The text settings of the configuration program.
#include "unit_exchange.hpp"

namespace unitexchange {
namespace {

class Config : public UnitTest {};

constexpr uint32_t kInterfaceName = 1;
constexpr uint32_t kHostname = 7;

TEST_F(Config, ReadAndWriteTextSettings)
{
    // One call on the configuration program and its expected answer. Direction 0 reads and 1
    // writes, and the text is the call's argument. A status of 1 means refused, and the answer
    // then still carries the unchanged value.
    struct Step {
        const char *what;
        uint32_t procedure;
        uint32_t direction;
        std::string text;
        uint32_t status;
        std::string value; // as answered
    };
    // 32 characters is the longest name taken; adding one character gives the refused case.
    const std::string longest(32, 'n');
    const Step steps[] = {
        {"interface name as started", kInterfaceName, 0, "", 0, "gpib0"},
        {"host name as started", kHostname, 0, "", 0, "bench-unit"},
        {"write an interface name", kInterfaceName, 1, "gpib7", 0, "gpib7"},
        {"read it back", kInterfaceName, 0, "", 0, "gpib7"},
        {"the text of a read is ignored", kInterfaceName, 0, "other", 0, "gpib7"},
        {"33 characters refused", kInterfaceName, 1, longest + "x", 1, "gpib7"},
        {"32 characters taken", kInterfaceName, 1, longest, 0, longest},
        {"write a host name", kHostname, 1, "lab-6240", 0, "lab-6240"},
        {"33-character host name refused", kHostname, 1, longest + "y", 1, "lab-6240"},
        {"unknown direction refused", kHostname, 2, "zzz", 1, "lab-6240"},
        {"host name kept apart", kInterfaceName, 0, "", 0, longest},
    };
    ASSERT_TRUE(startUnit({"--ifname", "gpib0", "--hostname", "bench-unit"}));
    RawTcp config;
    ASSERT_TRUE(config.connect(kHost, kConfigPort));
    uint32_t xid = 100;
    // The steps run in order on one connection and one unit. Each read expects what earlier writes
    // left, so reordering them changes the expected values.
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // The xid is raised before each call, so the first call carries 101. Each reply must carry
        // its call's xid back.
        const Reply reply = exchange(config, call(++xid, kConfig, 1, s.procedure, words({s.direction}) + text(s.text)));
        EXPECT_EQ(reply.xid, xid);
        EXPECT_EQ(reply.acceptStat, 0U);
        EXPECT_EQ(reply.results, words({s.status}) + text(s.value));
    }
}

TEST_F(Config, ReadWithTrailingZerosAsTheLibrarySendsIt)
{
    // Without --ifname, the interface name reads as inst0.
    ASSERT_TRUE(startUnit());
    // Direction 0, length 0, then zeros up to the requested argument length.
    const Reply reply = exchangeOnce(kConfigPort, call(1, kConfig, 1, kInterfaceName, words({0, 0, 0})));
    EXPECT_EQ(reply.results, words({0}) + text("inst0"));
    EXPECT_EQ(exchangeOnce(kConfigPort, call(2, kConfig, 1, 2, words({0, 0}))).acceptStat, 3U);
}

} // namespace
} // namespace unitexchange
