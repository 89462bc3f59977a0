// The unit's command line: help, and refusal of bad options.
#include "process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace testsupport;

TEST(UnitOptions, HelpNamesEveryOption)
{
    std::string output;
    // Runs the unit with --help, waits up to 5 s, and expects exit 0 with the help text captured.
    ASSERT_EQ(runCommand({UNITSIM_PATH, "--help"}, 5s, -1, &output), 0);
    // Besides options, the help must name the fault kinds and their parameters, and the words
    // received and answered used by --power-cut.
    for (const char *option : {"--listen", "--portmap-port", "--core-port", "--abort-port", "--config-port",
                               "--no-config", "--ifname", "--hostname", "--log", "--fault", "silence",
                               "close-after-mark", "wrong-xid", "accept-status=N", "oversized", "fragmented",
                               "twice", "next-xid", "cut=N", "stop-reading", "--state-file", "--reboot-change",
                               "--persist", "--power-cut", "received", "answered"})
        EXPECT_NE(output.find(option), std::string::npos) << option;
}

TEST(UnitOptions, BadOptionsExitWithStatus2)
{
    // Each case breaks one rule, such as a missing value, port 70000 beyond 65535, a 101-character
    // ifname, an empty name, or a fault or reboot-change with too few, too many or unreadable
    // fields.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--listen"},
        {"--listen", "192.168.0"},
        {"--core-port", "70000"},
        {"--abort-port", "12x"},
        {"--ifname", std::string(101, 'i')},
        {"--hostname", ""},
        {"--fault", "silence:core"},
        {"--fault", "mumble:core:1"},
        {"--fault", "silence:interrupt:1"},
        {"--fault", "silence:core:x"},
        {"--fault", "silence:core:1:0"},
        {"--fault", "silence:core:1:1:0"},
        {"--fault", "silence:core:1::x"},
        {"--fault", "silence:core:1:1:2:3"},
        {"--fault", "accept-status=:core:1"},
        {"--fault", "cut=x:core:1"},
        {"--no-config=1"},
        {"--state-file", ""},
        {"--reboot-change", "0:serial=1"},
        {"--reboot-change", "1:serial"},
        {"--reboot-change", "1:colour=red"},
        {"--reboot-change", "1:serial=with blank"},
        {"--reboot-change", "1:mac=0A00000000"},
        {"--persist", ""},
        {"--power-cut", "0:config:22"},
        {"--power-cut", "1:config"},
        {"--power-cut", "1:flash:22"},
        {"--power-cut", "1:config:x"},
        {"--power-cut", "1:config:22:later"},
        {"--power-cut", "1:config:22:answered:2"},
    };
    for (const auto &args : cases) {
        std::vector<std::string> argv{UNITSIM_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::string output;
        // Any refused option must end the process with status 2; the message shows the first two
        // arguments to identify the case.
        EXPECT_EQ(runCommand(argv, 5s, -1, &output), 2) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_EQ(output, "") << "nothing on stdout for bad options";
    }
}

} // namespace
