// Through the library alone: flash the factory-code area, save, reboot,
// relink, and the identity the new firmware reports.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "linked_unit.hpp"
#include "process.hpp"
#include "work_dir.hpp"

namespace {

using testlink::command;
using testlink::LinkedUnit;
using testlink::relink;
using namespace testsupport;

constexpr char kDefaultUserIdn[] = "Manufacturer,Model,Serial Number,Firmware Revision";

// Reboots the unit and links to it again once it is back; the link id.
int32_t rebootAndRelink()
{
    EXPECT_EQ(reboot(), 0);
    disconnectEth488();
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the unit goes down 100 ms after answering
    return relink();
}

std::string macAddress()
{
    char text[13];
    std::memset(text, ' ', 12);
    text[12] = '\0';
    EXPECT_EQ(mac_address(0, text), 0);
    return std::string(text, 12);
}

TEST(FlashAndReboot, DemoFactoryImageBootsWithItsDateAndDefaults)
{
    LinkedUnit u({"--user-idn", "Bench 7 gateway", "--mac", "0050C2AB12CD", "--reboot-silence-ms", "300"});
    ASSERT_TRUE(u.ready());
    WorkDir work;
    ASSERT_EQ(runCommand({DEMO_FIRMWARE_PATH, work.path().string()}), 0);
    ASSERT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 123456,01.09 Ver 17.11.02");

    ASSERT_EQ(flash_file(100, "M6240BRelr10.bin"), 0);
    EXPECT_EQ(command(u.lid(), "DIAG:IDN?"), "ARX Electronics,6240, 123456,01.09 Ver 17.11.02")
        << "the running firmware changes only with the reboot";
    ASSERT_EQ(commit_config(), 0);
    const int32_t lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 000000,01.10 Ver 18.06.18");
    EXPECT_EQ(command(lid, "CAL:IDN?"), kDefaultUserIdn);
    EXPECT_EQ(macAddress(), "020000000001");

    // The next reboot keeps the firmware it runs.
    const int32_t again = rebootAndRelink();
    ASSERT_NE(again, 0);
    EXPECT_EQ(command(again, "DIAG:IDN?"), "ARX Electronics,6240, 000000,01.10 Ver 18.06.18");
}

TEST(FlashAndReboot, FactoryAreaThatDoesNotSumToZeroBootsIntoRecovery)
{
    LinkedUnit u({"--reboot-silence-ms", "300"});
    ASSERT_TRUE(u.ready());
    WorkDir work;
    // A boot image that runs 4,465 bytes into the factory-code area: its
    // checksum byte balances the whole image, not the part in that area.
    const auto image = patternBytes(70000, 9);
    const unsigned tailSum = std::accumulate(image.begin() + 0x10000, image.end(), 0U);
    const unsigned wholeSum = std::accumulate(image.begin(), image.end(), 0U);
    const unsigned checksumByte = (256 - wholeSum % 256) % 256;
    ASSERT_NE((tailSum + checksumByte) % 256, 0U) << "the test's premise";
    ASSERT_EQ(flash_file(-1, work.write("overrun.bin", image).c_str()), 0);
    const int32_t lid = rebootAndRelink();
    ASSERT_NE(lid, 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), "ARX Electronics,6240, 123456,recovery Ver 00.00.00");
}

} // namespace
