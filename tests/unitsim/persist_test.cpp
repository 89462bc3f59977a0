// A unit that keeps its flash and its saved configuration in a folder: the
// power goes at some moment of an update or of an identity change, the unit
// is started again from the same folder, and it comes up as a unit does
// when its power returns. The identity options of that second start are
// always other ones, and never apply.
#include "../lanrpc/linked_unit.hpp"
#include "work_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <thread>

namespace {

using namespace std::chrono_literals;
using testlink::command;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;
using testsupport::WorkDir;

constexpr char kFactoryImage[] = "M6240BRelr10.bin";
// The demo factory image goes out in 5 blocks of 65 flash records each
// (64 data records, one block end).
constexpr int kRecordsPerBlock = 65;
constexpr int kFactoryRecords = 5 * kRecordsPerBlock;

const std::string kFirstSerial = "654321";
const std::string kFirstMac = "0050C2AB12CD";
const std::string kImageMac = "020000000001";

// What the unit says it is, by firmware and serial number.
std::string idn(const std::string &serial, const std::string &firmware)
{
    return "ARX Electronics,6240, " + serial + "," + firmware;
}
const std::string kOldFirmware = "01.09 Ver 17.11.02";
const std::string kNewFirmware = "01.10 Ver 18.06.18";
const std::string kRecovery = "recovery Ver 00.00.00";

std::map<std::string, std::string> stateFile(const std::filesystem::path &file)
{
    std::map<std::string, std::string> state;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        if (const size_t eq = line.find('='); eq != std::string::npos)
            state[line.substr(0, eq)] = line.substr(eq + 1);
    return state;
}

void flashFactoryImage() { ASSERT_EQ(flash_file(100, kFactoryImage), 0); }

// The demo factory image with one byte changed so that its first two blocks
// add up to 0 modulo 256: cut after them, it passes the checksum and only
// its missing blocks tell it is incomplete. Its file name.
std::string imageBalancedAfterTwoBlocks()
{
    auto image = WorkDir::read(kFactoryImage);
    constexpr size_t kTwoBlocks = 2 * 0x10000;
    EXPECT_GT(image.size(), kTwoBlocks);
    const unsigned sum = std::accumulate(image.begin(), image.begin() + kTwoBlocks, 0U);
    image[kTwoBlocks - 1] = static_cast<uint8_t>(image[kTwoBlocks - 1] - sum % 256);
    const std::string name = "balanced.bin";
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char *>(image.data()),
                                                static_cast<std::streamsize>(image.size()));
    return name;
}

void changeSerial(int32_t lid) { command(lid, "DIAG:SN 777777"); }

// How the power goes: from outside once the steps are done, or by the unit
// itself at the call its --power-cut names.
enum class PowerGoes { Kill, AtCall };

struct Case {
    const char *name;
    std::vector<std::string> powerCut; // options of the first start
    std::function<void(int32_t lid)> steps;
    PowerGoes power;
    std::string idn; // after the power returns
    std::string mac;
    std::string powerOn;
    std::string pages = ""; // the web pages it serves
};

const Case kCases[] = {
    {"FactoryImageCutAfterTwoBlocks",
     {"--power-cut", std::to_string(2 * kRecordsPerBlock + 1) + ":config:10003"},
     [](int32_t) { EXPECT_NE(flash_file(100, kFactoryImage), 0); }, PowerGoes::AtCall,
     idn(kFirstSerial, kRecovery), kFirstMac, "recovery"},
    {"ImageThatSumsToZeroAfterTwoBlocksCutThere",
     {"--power-cut", std::to_string(2 * kRecordsPerBlock + 1) + ":config:10003"},
     [](int32_t) { EXPECT_NE(flash_file(100, imageBalancedAfterTwoBlocks().c_str()), 0); }, PowerGoes::AtCall,
     idn(kFirstSerial, kRecovery), kFirstMac, "recovery"},
    {"FactoryImageCutBeforeItsLastBlockEnd",
     {"--power-cut", std::to_string(kFactoryRecords) + ":config:10003"},
     [](int32_t) { EXPECT_NE(flash_file(100, kFactoryImage), 0); }, PowerGoes::AtCall,
     idn(kFirstSerial, kRecovery), kFirstMac, "recovery"},
    {"FactoryImageWholeKilledBeforeTheReboot", {}, [](int32_t) { flashFactoryImage(); }, PowerGoes::Kill,
     idn("000000", kNewFirmware), kImageMac, "image"},
    {"ImageAndPagesWholeKilledBeforeTheReboot", {},
     [](int32_t) {
         flashFactoryImage();
         EXPECT_EQ(flash_webservice("index.html:ARX-Logo.gif:"), 0);
     },
     PowerGoes::Kill, idn("000000", kNewFirmware), kImageMac, "image", "ARX-Logo.gif:index.html"},
    {"FactoryImageWholeCutDuringThePageLoad",
     {"--power-cut", std::to_string(kFactoryRecords + 2) + ":config:10003"},
     [](int32_t) {
         flashFactoryImage();
         EXPECT_NE(flash_webservice("index.html:ARX-Logo.gif:"), 0);
     },
     PowerGoes::AtCall, idn("000000", kNewFirmware), kImageMac, "image"},
    {"RebootAnsweredThenThePowerGoes", {"--power-cut", "1:config:23:answered"},
     [](int32_t) {
         flashFactoryImage();
         EXPECT_EQ(reboot(), 0);
     },
     PowerGoes::AtCall, idn("000000", kNewFirmware), kImageMac, "image"},
    {"ImageStartedByARebootDoesNotStartAgain", {},
     [](int32_t) {
         flashFactoryImage();
         EXPECT_EQ(reboot(), 0);
         disconnectEth488();
         std::this_thread::sleep_for(200ms);
         const int32_t lid = testlink::relink();
         ASSERT_NE(lid, 0);
         changeSerial(lid);
         command(lid, "*SAV 0");
     },
     PowerGoes::Kill, idn("777777", kNewFirmware), kImageMac, "saved"},
    {"RebootWithHalfAnImageComesBackInRecovery", {"--flash-status", "131:1"},
     [](int32_t) {
         EXPECT_EQ(flash_file(100, kFactoryImage), 1);
         EXPECT_EQ(reboot(), 0);
         disconnectEth488();
         std::this_thread::sleep_for(200ms);
         EXPECT_NE(testlink::relink(), 0);
     },
     PowerGoes::Kill, idn(kFirstSerial, kRecovery), kFirstMac, "saved"},
    {"IdentitySaved", {},
     [](int32_t lid) {
         changeSerial(lid);
         command(lid, "*SAV 0");
     },
     PowerGoes::Kill, idn("777777", kOldFirmware), kFirstMac, "saved"},
    {"IdentityNotSaved", {}, changeSerial, PowerGoes::Kill, idn(kFirstSerial, kOldFirmware), kFirstMac, "saved"},
    {"SaveCallReceivedNotCarriedOut", {"--power-cut", "1:config:22"},
     [](int32_t lid) {
         changeSerial(lid);
         EXPECT_NE(commit_config(), 0);
     },
     PowerGoes::AtCall, idn(kFirstSerial, kOldFirmware), kFirstMac, "saved"},
    {"SaveCallAnswered", {"--power-cut", "1:config:22:answered"},
     [](int32_t lid) {
         changeSerial(lid);
         EXPECT_EQ(commit_config(), 0);
     },
     PowerGoes::AtCall, idn("777777", kOldFirmware), kFirstMac, "saved"},
};

void PrintTo(const Case &c, std::ostream *out) { *out << c.name; }

class PowerReturns : public ::testing::TestWithParam<Case> {};

TEST_P(PowerReturns, AsAUnitDoes)
{
    const Case &c = GetParam();
    NetnsSandbox net;
    ASSERT_TRUE(net.ok());
    WorkDir work;
    ASSERT_EQ(testsupport::runCommand({DEMO_FIRMWARE_PATH, work.path().string()}), 0);
    const std::string kept = (work.path() / "kept").string();
    const auto report = work.path() / "state.txt";
    {
        std::vector<std::string> options{"--persist", kept, "--serial", kFirstSerial, "--mac", kFirstMac,
                                         "--cal-lock", "0", "--reboot-silence-ms", "200"};
        options.insert(options.end(), c.powerCut.begin(), c.powerCut.end());
        SimUnit unit(options);
        ASSERT_TRUE(unit.ready());
        int32_t lid = 0;
        ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
        c.steps(lid);
        if (c.power == PowerGoes::Kill)
            unit.kill();
        else
            EXPECT_TRUE(unit.waitEnded(5s)) << "the unit did not cut its power";
        disconnectEth488();
        if (HasFatalFailure())
            return;
    }

    SimUnit unit({"--persist", kept, "--serial", "999999", "--mac", "0A0000000099", "--user-idn", "Other",
                  "--cal-lock", "1", "--state-file", report.string()});
    ASSERT_TRUE(unit.ready());
    int32_t lid = 0;
    ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid), 0);
    EXPECT_EQ(command(lid, "DIAG:IDN?"), c.idn);
    disconnectEth488();
    ASSERT_EQ(unit.stop(), 0);
    auto state = stateFile(report);
    EXPECT_EQ(state["power-on"], c.powerOn);
    EXPECT_EQ(state["mac"], c.mac);
    EXPECT_EQ(state["cal-lock"], "0");
    EXPECT_EQ(state["user-idn"], "");
    // What it came up with is what it now holds as saved.
    EXPECT_EQ(state["saved.idn"], c.idn);
    EXPECT_EQ(state["pending-image"], "0");
    EXPECT_EQ(state["pages"], c.pages);
}

// A folder the unit cannot keep its state in, or one holding something that
// is not a state of it: the unit does not start (status 1, before serving).
TEST(KeptState, UnusableFolderStopsTheStart)
{
    NetnsSandbox net;
    ASSERT_TRUE(net.ok());
    WorkDir work;
    const auto folder = [&](const std::string &name, const std::string &unitState) {
        std::filesystem::create_directories(work.path() / name);
        std::ofstream(work.path() / name / "unit-state") << unitState;
        return (work.path() / name).string();
    };
    std::ofstream(work.path() / "plain-file") << "x";
    const struct {
        const char *what;
        std::string dir;
    } cases[] = {
        {"a file, not a folder", (work.path() / "plain-file").string()},
        {"not a kept state", folder("foreign", "serial=1\n")},
        {"a state cut short", folder("short", "unitsim kept state 1\nsaved.serial=1\n")},
        {"a value that does not read", folder("bad-value", "unitsim kept state 1\nsaved.gpib-address=x\nend\n")},
        {"flash past its end", folder("bad-flash", "unitsim kept state 1\nblob stream-FFFFF 2\nab\nend\n")},
    };
    for (const auto &c : cases) {
        std::string output;
        EXPECT_EQ(testsupport::runCommand({UNITSIM_PATH, "--persist", c.dir}, 5s, -1, &output), 1) << c.what;
        EXPECT_EQ(output, "") << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, PowerReturns, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

} // namespace
