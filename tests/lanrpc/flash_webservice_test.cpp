// flash_webservice against the simulated unit: the page image's directory
// and contents as sent and as the unit decoded them, and every refusal.
#include <gtest/gtest.h>

#include <memory>

#include "flash_records.hpp"
#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"
#include "work_dir.hpp"

namespace {

using namespace testsupport;

// One directory entry decoded from the page image: the page's name, and its offset and length
// inside the 64 KiB image.
struct Entry {
    std::string name;
    size_t offset;
    size_t length;
};

class FlashWebservice : public ::testing::Test {
protected:
    // Every test starts with the unit dumping to work/dump and the config channel open on
    // loopback.
    void SetUp() override
    {
        ASSERT_TRUE(net.ok()) << net.error();
        unit = std::make_unique<SimUnit>(std::vector<std::string>{"--flash-dump", (work.path() / "dump").string()});
        ASSERT_TRUE(unit->ready()) << unit->error();
        ASSERT_EQ(initConfig("127.0.0.1"), 1);
    }
    // Closes the library's global channels so the next test starts without them.
    void TearDown() override { disconnectEth488(); }

    // The page image as the unit received it: 64 data records and one
    // block-end record at the web-page area.
    std::vector<uint8_t> receivedImage() const
    {
        const auto records = flashRecords(*unit);
        std::vector<uint8_t> image;
        EXPECT_EQ(records.size(), 65U);
        for (size_t i = 0; i < records.size(); ++i) {
            // Every record, block-end included, goes to the page area at 0xF0000.
            EXPECT_EQ(records[i].blockBase, 0xF0000U) << "record " << i;
            // Block-end records carry no data, so only data records add bytes to the image.
            if (!records[i].blockEnd())
                image.insert(image.end(), records[i].data.begin(), records[i].data.end());
        }
        if (!records.empty()) {
            // The chunk index 64 follows the 64 data chunks of 1024 bytes that make up the page
            // image.
            EXPECT_EQ(records.back().chunkIndex, 64U);
            EXPECT_EQ(records.back().blockLength, 65536U);
        }
        EXPECT_EQ(image.size(), 65536U);
        return image;
    }

    // The first 1024 bytes hold 32 entries of 32 bytes each: a 28-byte name padded with NULs, then
    // a 16-bit offset and a 16-bit length. The size guard means an image shorter than the
    // directory yields no entries.
    static std::vector<Entry> directory(const std::vector<uint8_t> &image)
    {
        std::vector<Entry> entries;
        for (size_t i = 0; i < 32 && image.size() >= 1024; ++i) {
            const uint8_t *e = image.data() + 32 * i;
            const std::string name(reinterpret_cast<const char *>(e), strnlen(reinterpret_cast<const char *>(e), 28));
            // Little-endian: e[28] is the low byte of the offset, so bytes {0x00, 0x04} read as
            // 1024.
            const size_t offset = e[28] | (e[29] << 8);
            const size_t length = e[30] | (e[31] << 8);
            // An entry without a name must also have a zero offset and length. It is skipped, and
            // the later entries are still read.
            if (name.empty()) {
                EXPECT_EQ(offset + length, 0U) << "entry " << i << " without a name";
                continue;
            }
            entries.push_back({name, offset, length});
        }
        return entries;
    }

    // The unit stores every decoded page by name under dump/pages. found, when given, reports
    // whether that file exists.
    std::vector<uint8_t> storedPage(const std::string &name, bool *found = nullptr) const
    {
        return WorkDir::read(work.path() / "dump" / "pages" / name, found);
    }

    NetnsSandbox net;
    WorkDir work;
    std::unique_ptr<SimUnit> unit;
};

// Together with PrintTo, this lets EXPECT_EQ compare vectors of Entry and print them as, for
// example, "index.html@1024+100".
bool operator==(const Entry &a, const Entry &b)
{
    return a.name == b.name && a.offset == b.offset && a.length == b.length;
}
void PrintTo(const Entry &e, std::ostream *os) { *os << e.name << "@" << e.offset << "+" << e.length; }

// Pages are packed in list order directly behind the 1024-byte directory: 1024, then 1024 + 100 =
// 1124, then 1124 + 200 = 1324. An empty file still gets its own entry, and every byte after the
// pages is zero.
TEST_F(FlashWebservice, PagesArePackedBehindTheirDirectoryAndStoredByName)
{
    const auto index = patternBytes(100, 1);
    const auto logo = patternBytes(200, 2);
    work.write("index.html", index);
    work.write("ARX-Logo.gif", logo);
    work.write("empty.html", {});
    ASSERT_EQ(flash_webservice("index.html:ARX-Logo.gif:empty.html"), 0);

    const auto image = receivedImage();
    EXPECT_EQ(directory(image), (std::vector<Entry>{{"index.html", 1024, 100}, {"ARX-Logo.gif", 1124, 200},
                                                    {"empty.html", 1324, 0}}));
    EXPECT_TRUE(std::equal(index.begin(), index.end(), image.begin() + 1024));
    EXPECT_TRUE(std::equal(logo.begin(), logo.end(), image.begin() + 1124));
    EXPECT_TRUE(std::all_of(image.begin() + 1324, image.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(storedPage("index.html"), index);
    EXPECT_EQ(storedPage("ARX-Logo.gif"), logo);
}

// The list is split on ':' and stops at the first empty name. An empty or cut-short list still
// sends the whole 65-record image.
TEST_F(FlashWebservice, ListEndsAtItsFirstEmptyName)
{
    work.write("a.html", patternBytes(10));
    work.write("b.html", patternBytes(20));
    struct Case {
        const char *list;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"a.html::b.html", {{"a.html", 1024, 10}}},
        {"a.html:", {{"a.html", 1024, 10}}},
        {":a.html", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("list '") + c.list + "'");
        // One unit serves all cases, so only the records after this count belong to this list.
        const size_t before = flashRecords(*unit).size();
        ASSERT_EQ(flash_webservice(c.list), 0);
        auto records = flashRecords(*unit);
        std::vector<uint8_t> image;
        for (size_t i = before; i < records.size(); ++i)
            image.insert(image.end(), records[i].data.begin(), records[i].data.end());
        EXPECT_EQ(records.size() - before, 65U);
        EXPECT_EQ(directory(image), c.entries);
    }
}

// 1024 + 64511 = 65535, so one.html fills the area's last byte. none.html's offset of 65536 does
// not fit in 16 bits and reads as 0.
TEST_F(FlashWebservice, PageAreaFillsToItsLastByte)
{
    work.write("big.html", patternBytes(64511));
    work.write("one.html", {0x42});
    work.write("none.html", {});
    ASSERT_EQ(flash_webservice("big.html:one.html:none.html"), 0);
    const auto image = receivedImage();
    EXPECT_EQ(directory(image), (std::vector<Entry>{{"big.html", 1024, 64511}, {"one.html", 65535, 1},
                                                    {"none.html", 65536 & 0xFFFF, 0}}));
    EXPECT_EQ(image.back(), 0x42);
    EXPECT_EQ(storedPage("one.html"), std::vector<uint8_t>{0x42});
}

// Each refusal returns 5 and sends nothing. The 28-character name fills the whole name field,
// 64512 bytes is one more than the 64511 that fit alone, 33000 twice and 64511 + 2 both exceed
// 64512, and 33 names exceed the 32 entries.
TEST_F(FlashWebservice, RefusedListsSendNothing)
{
    work.write("a.html", patternBytes(10));
    work.write("big.html", patternBytes(64511));
    work.write("toolarge.html", patternBytes(64512));
    work.write("half.html", patternBytes(33000));
    work.write("two.html", patternBytes(2));
    std::filesystem::create_directory(work.path() / "sub");
    work.write("sub/p.html", patternBytes(10));
    // The trailing ':' leaves an empty last name, which ends the list after the 33rd a.html.
    std::string many;
    for (int i = 0; i < 33; ++i)
        many += "a.html:";
    const std::pair<const char *, std::string> cases[] = {
        {"a 28-character name", "a.html:abcdefghijklmnopqrstuvwxyz.h"},
        {"a backslash", "a.html:sub\\p.html"},
        {"a slash", "sub/p.html"},
        {"a missing file", "a.html:missing.html"},
        {"a file of 64,512 bytes", "toolarge.html"},
        {"files that do not fit together", "half.html:half.html"},
        {"a file after the area is nearly full", "big.html:two.html"},
        {"33 names", many},
        {"a folder", "sub"},
    };
    for (const auto &[what, list] : cases)
        EXPECT_EQ(flash_webservice(list.c_str()), 5) << what;
    EXPECT_EQ(flash_webservice(nullptr), 5);
    EXPECT_TRUE(flashRecords(*unit).empty());
}

// Reading the files comes first: a missing file gives 5 even on a closed channel, and only a valid
// list reaches the channel and gives 6.
TEST_F(FlashWebservice, ClosedChannelIsReportedAfterTheFilesWereRead)
{
    disconnectEth488();
    work.write("a.html", patternBytes(10));
    EXPECT_EQ(flash_webservice("a.html:missing.html"), 5);
    EXPECT_EQ(flash_webservice("a.html"), 6);
}

} // namespace
