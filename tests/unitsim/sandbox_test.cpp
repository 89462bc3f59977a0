// The namespace sandbox itself: a unit on the factory network in a namespace
// of its own, reached through a veth link, and everything gone afterwards.
#include "netns.hpp"
#include "raw_socket.hpp"
#include "sim_unit.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

namespace {

using namespace testsupport;

// The calling thread's network namespace, identified by its inode; 0 if stat fails.
ino_t currentNetns()
{
    struct stat info {};
    return ::stat("/proc/thread-self/ns/net", &info) == 0 ? info.st_ino : 0;
}

bool exists(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

TEST(Sandbox, UnitOnTheFactoryNetworkBehindAVethLink)
{
    // Taken before the sandbox exists, to show that creating it moves this thread into another
    // namespace and destroying it moves the thread back.
    const ino_t original = currentNetns();
    std::vector<std::string> names;
    // Kept outside the scope so that, after teardown, the test can check the process is gone.
    pid_t helper = -1;
    {
        NetnsSandbox net;
        ASSERT_TRUE(net.ok()) << net.error();
        EXPECT_NE(currentNetns(), original);
        Netns &unitNs = net.addNamespace();
        ASSERT_TRUE(unitNs.ok()) << unitNs.error();
        VethPair veth;
        // The operator's end, .10, stays in the primary namespace and the unit's end, .254, goes
        // into unitNs; both share one /24.
        ASSERT_TRUE(net.addVeth(net.primary(), "192.168.0.10/24", unitNs, "192.168.0.254/24", &veth));
        names = {net.primary().name(), unitNs.name()};

        std::string addresses;
        EXPECT_EQ(net.run(unitNs, {"ip", "-4", "-o", "addr", "show", "dev", veth.nameB}, 5s, &addresses), 0);
        EXPECT_NE(addresses.find("192.168.0.254/24"), std::string::npos) << addresses;

        // The unit runs inside unitNs, while the connection below is made from the primary
        // namespace across the veth link.
        SimUnit unit({"--listen", "192.168.0.254"}, &unitNs);
        ASSERT_TRUE(unit.ready()) << unit.error();
        RawTcp pmap;
        ASSERT_TRUE(pmap.connect("192.168.0.254", 111));
        // A complete TCP record, with its record mark, written out byte by byte rather than built
        // with helpers.
        const uint8_t getPort[] = {0x80, 0, 0, 0x38, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0x86, 0xa0,
                                   0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                   0, 0, 0, 6, 0x07, 0xaf, 0, 0, 0, 1, 0, 0, 0, 6, 0, 0, 0, 0};
        ASSERT_TRUE(pmap.send(getPort));
        std::vector<uint8_t> reply;
        ASSERT_EQ(pmap.readRecord(reply), ReadStatus::Ok);
        // Offset 24 is the first result word after the accepted-reply header.
        EXPECT_EQ(wordAt(reply, 24), 1024U);
        EXPECT_EQ(unit.received("pmap-tcp").size(), 1U);

        // Nothing listens on the operator's side of the link.
        RawTcp local;
        EXPECT_FALSE(local.connect("127.0.0.1", 111, 500ms));

        // A process left running in unitNs, so the sandbox's teardown must end it.
        Process &sleeper = net.start(unitNs, {"sleep", "60"});
        ASSERT_TRUE(sleeper.started());
        helper = sleeper.pid();
    }
    EXPECT_EQ(currentNetns(), original);
    for (const auto &name : names)
        EXPECT_FALSE(exists("/run/netns/" + name)) << name;
    // Signal 0 only checks that the pid exists; a non-zero return means the process has ended.
    EXPECT_NE(::kill(helper, 0), 0) << "a process of the sandbox outlived it";
}

} // namespace
