// The unit starting a newly programmed factory-code image: after the reboot
// it runs the image's firmware with the image's identity defaults, keeps its
// lock and calibration date, starts the image only once, and reports all of
// it in its state file; forced changes apply after the reboot named.
#include "../lanrpc/linked_unit.hpp"
#include "work_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testlink::command;
using testlink::LinkedUnit;

// The demo's images and pages in the working directory.
bool demoFirmware(const testsupport::WorkDir &dir)
{
    return std::system((std::string(DEMO_FIRMWARE_PATH) + " " + dir.path().string()).c_str()) == 0;
}

// Saves, reboots and links to the interface again once the unit is back.
int32_t rebootAndRelink()
{
    EXPECT_EQ(commit_config(), 0);
    EXPECT_EQ(reboot(), 0);
    disconnectEth488();
    std::this_thread::sleep_for(200ms);
    return testlink::relink();
}

std::string macAddress()
{
    char mac[13];
    std::memset(mac, ' ', 12);
    mac[12] = '\0';
    EXPECT_EQ(mac_address(0, mac), 0);
    return mac;
}

std::map<std::string, std::string> stateFile(const std::filesystem::path &file)
{
    std::map<std::string, std::string> state;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            state[line.substr(0, eq)] = line.substr(eq + 1);
    return state;
}

TEST(FirmwareBoot, TheProgrammedImageStartsOnceWithItsIdentityDefaults)
{
    testsupport::WorkDir dir;
    ASSERT_TRUE(demoFirmware(dir));
    const auto report = dir.path() / "state.txt";
    LinkedUnit u({"--serial", "654321", "--mac", "0050C2AB12CD", "--user-idn", "Bench 7 gateway", "--cal-lock", "0",
                  "--cal-date", "01.02.17", "--reboot-silence-ms", "200", "--state-file", report.string()});
    ASSERT_TRUE(u.ready());
    ASSERT_EQ(flash_file(100, "M6240BRelr10.bin"), 0);
    // Programmed, not started yet.
    EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 654321,01.09 Ver 17.11.02");

    int32_t lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 000000,01.10 Ver 18.06.18");
    EXPECT_EQ(macAddress(), "020000000001");
    EXPECT_EQ(command(lid, "CAL:IDN?").rfind("Manufacturer", 0), 0u);
    EXPECT_EQ(command(lid, "CAL:LOCK?"), "0");
    EXPECT_EQ(command(lid, "CAL:DATE?"), "01.02.17");

    // The image's defaults are what the unit holds as saved; what is written
    // and saved now survives the next reboot, which starts no image.
    command(lid, "DIAG:SN 654321");
    command(lid, "*SAV 0");
    lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 654321,01.10 Ver 18.06.18");
    disconnectEth488();

    ASSERT_EQ(u.unit().stop(), 0);
    auto state = stateFile(report);
    EXPECT_EQ(state["idn"], "ARX Electronics,6240, 654321,01.10 Ver 18.06.18");
    EXPECT_EQ(state["saved.idn"], state["idn"]);
    EXPECT_EQ(state["saved.mac"], "020000000001");
    EXPECT_EQ(state["saved.user-idn"], "");
    EXPECT_EQ(state["cal-lock"], "0");
    EXPECT_EQ(state["reboots"], "2");
    EXPECT_EQ(state["images-booted"], "1");
    EXPECT_EQ(state["pending-image"], "0");
}

TEST(FirmwareBoot, ForcedChangesApplyAfterTheRebootNamed)
{
    testsupport::WorkDir dir;
    const auto report = dir.path() / "state.txt";
    LinkedUnit u({"--reboot-change", "2:serial=999999", "--reboot-change", "2:mac=0A0000000002",
                  "--reboot-silence-ms", "200", "--state-file", report.string()});
    ASSERT_TRUE(u.ready());
    int32_t lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 123456,01.09 Ver 17.11.02");
    lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 999999,01.09 Ver 17.11.02");
    EXPECT_EQ(macAddress(), "0A0000000002");
    disconnectEth488();
    ASSERT_EQ(u.unit().stop(), 0);
    EXPECT_EQ(stateFile(report)["saved.serial"], "999999");
}

} // namespace
