// flash_file against the simulated unit: the records it sends for images
// of every shape, what the unit stored, and every refusal before sending.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "flash_records.hpp"
#include "lanrpc.h"
#include "netns.hpp"
#include "sim_unit.hpp"
#include "work_dir.hpp"

namespace {

using namespace testsupport;

// Size of one flash block in bytes. Each block's records carry blockBase = base + block * kBlock,
// and each data record's blockOffset is its stream position modulo kBlock.
constexpr uint32_t kBlock = 65536;

// The image followed by the byte that makes all of it sum to 0 mod 256.
std::vector<uint8_t> streamOf(std::vector<uint8_t> image)
{
    // Worked example: the image {1, 2, 3} sums to 6, so 256 - 6 = 250 (0xFA) is appended and the
    // stream sums to 256. When the sum is already a multiple of 256, the outer % 256 turns 256
    // into 0, so the byte appended is 0.
    const unsigned sum = std::accumulate(image.begin(), image.end(), 0U);
    image.push_back(static_cast<uint8_t>((256 - sum % 256) % 256));
    return image;
}

// Each test calls start() itself, so it can pass its own unit options. The unit writes every
// stream it stores under work/dump, and stored() reads that back.
class FlashFile : public ::testing::Test {
protected:
    // The extra options follow --flash-dump. initConfig must return 1 so that flash_file has an
    // open config channel to the unit on loopback.
    void start(std::vector<std::string> extra = {})
    {
        ASSERT_TRUE(net.ok()) << net.error();
        std::vector<std::string> args = {"--flash-dump", (work.path() / "dump").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        unit = std::make_unique<SimUnit>(args);
        ASSERT_TRUE(unit->ready()) << unit->error();
        ASSERT_EQ(initConfig("127.0.0.1"), 1);
    }
    // The library's channels are global, so closing them here keeps the next test from inheriting
    // an open channel.
    void TearDown() override { disconnectEth488(); }

    // The dump name is the base in five hex digits, so 0x10000 reads "stream-10000.bin" and
    // 0x00000 reads "stream-00000.bin".
    std::vector<uint8_t> stored(uint32_t base) const
    {
        char name[32];
        std::snprintf(name, sizeof name, "stream-%05X.bin", base);
        return WorkDir::read(work.path() / "dump" / name);
    }

    // Members are destroyed in reverse order, so the unit stops before its dump directory and the
    // sandbox go away.
    NetnsSandbox net;
    WorkDir work;
    std::unique_ptr<SimUnit> unit;
};

// Checks the records against the transfer's rules for `stream` sent from
// `base`: chunks of 1024 bytes in order, blocks of 64 data records closed by
// a block-end record, marks, checksums, offsets, bases, one xid after another.
void expectTransfer(const std::vector<FlashRecordSeen> &records, const std::vector<uint8_t> &stream, uint32_t base)
{
    size_t position = 0;
    size_t i = 0;
    // One iteration per 64 KiB block. i runs on across all blocks, so it indexes data and
    // block-end records alike.
    for (uint32_t block = 0; position < stream.size(); ++block) {
        const uint32_t blockBase = base + block * kBlock;
        const size_t blockStart = position;
        uint32_t chunk = 0;
        // A block ends after kBlock bytes, that is 64 chunks of 1024, or at the end of the stream.
        for (; position < stream.size() && position - blockStart < kBlock; ++chunk, ++i) {
            ASSERT_LT(i, records.size()) << "records end at stream position " << position;
            const FlashRecordSeen &r = records[i];
            // Only the last chunk is short: a 4-byte stream gives a single chunk of 4.
            const size_t length = std::min<size_t>(1024, stream.size() - position);
            SCOPED_TRACE("data record " + std::to_string(i));
            ASSERT_EQ(r.chunkLength, length);
            // Worked: length 4 gives (34 & ~3) = 32, plus 40 is 72 = 0x48, which matches the
            // three-byte test below. Length 1024 gives 1052 + 40 = 1092.
            EXPECT_EQ(r.mark, 0x80000000U | (40 + ((length + 30) & ~size_t{3})));
            // The record's size is the length in the mark plus the 4 bytes of the mark itself.
            EXPECT_EQ(r.size, (r.mark & 0x7FFFFFFF) + 4);
            EXPECT_EQ(r.chunkIndex, chunk);
            EXPECT_EQ(r.blockOffset, position % kBlock);
            EXPECT_EQ(r.blockBase, blockBase);
            EXPECT_EQ(r.blockLength, 0U);
            // The checksum is the plain sum of the data bytes, not taken modulo 256: {1, 2, 3,
            // 0xFA} gives 256.
            EXPECT_EQ(r.checksum, std::accumulate(r.data.begin(), r.data.end(), 0U));
            EXPECT_TRUE(std::equal(r.data.begin(), r.data.end(), stream.begin() + static_cast<ptrdiff_t>(position)));
            position += length;
        }
        // Every block, including a short last one, must be closed by a block-end record.
        ASSERT_LT(i, records.size()) << "no block-end record for block " << block;
        const FlashRecordSeen &end = records[i++];
        SCOPED_TRACE("block-end record of block " + std::to_string(block));
        EXPECT_EQ(end.mark, 0x80000044U);
        EXPECT_EQ(end.chunkLength, 0U);
        // The block-end record's chunk index is one past the last data chunk: 64 after a full
        // block.
        EXPECT_EQ(end.chunkIndex, chunk);
        EXPECT_EQ(end.blockOffset, 0U);
        EXPECT_EQ(end.blockBase, blockBase);
        // blockLength counts the stream bytes in this block, for example 4 for a 4-byte stream.
        EXPECT_EQ(end.blockLength, position - blockStart);
        EXPECT_EQ(end.checksum, 0U);
    }
    // The xid rises by one from record to record across the whole transfer, block-end records
    // included.
    EXPECT_EQ(i, records.size()) << "records after the stream's end";
    for (size_t k = 1; k < records.size(); ++k)
        EXPECT_EQ(records[k].xid, records[k - 1].xid + 1) << "record " << k;
}

TEST_F(FlashFile, ImagesOfEveryShapeTravelAsTheirStreamAndAreStored)
{
    struct Case {
        size_t imageSize;
        size_t dataRecords;
        size_t blocks;
    };
    // Data records = ceil((imageSize + 1) / 1024) and blocks = ceil((imageSize + 1) / 65536),
    // where the + 1 is the checksum byte. For example, 1023 bytes give a 1024-byte stream and one
    // record; 65536 bytes give 65537 bytes, 65 records and 2 blocks; 327679 bytes give exactly
    // five blocks and 320 records.
    const Case cases[] = {
        {1, 1, 1},       {2, 1, 1},         {3, 1, 1},       {1023, 1, 1},
        {2047, 2, 1},    {65536, 65, 2},    {327679, 320, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("image of " + std::to_string(c.imageSize) + " bytes");
        // A fresh unit per case, reset at the end of the loop, so each case sees only its own
        // records and dump files.
        start();
        const std::vector<uint8_t> image = patternBytes(c.imageSize, static_cast<uint8_t>(c.imageSize));
        // Area 100 starts at base 0x10000, as the area test below also shows.
        ASSERT_EQ(flash_file(100, work.write("image.bin", image).c_str()), 0);
        const auto records = flashRecords(*unit);
        EXPECT_EQ(records.size(), c.dataRecords + c.blocks);
        expectTransfer(records, streamOf(image), 0x10000);
        EXPECT_EQ(stored(0x10000), streamOf(image));
        // The channel is closed before the unit goes away, so the next start() opens a new one.
        disconnectEth488();
        unit.reset();
    }
}

TEST_F(FlashFile, ThreeByteImageCarriesItsChecksumByte)
{
    start();
    // Area -1 starts at base 0. The 3 data bytes plus the checksum byte 0xFA give a 4-byte chunk,
    // and 40 + (34 & ~3) = 72 gives mark 0x80000048.
    ASSERT_EQ(flash_file(-1, work.write("three.bin", {1, 2, 3}).c_str()), 0);
    const auto records = flashRecords(*unit);
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].mark, 0x80000048U);
    EXPECT_EQ(records[0].data, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0xFA}));
    EXPECT_EQ(records[0].checksum, 256U);
    EXPECT_EQ(records[0].blockBase, 0U);
    EXPECT_EQ(records[1].chunkIndex, 1U);
    EXPECT_EQ(records[1].blockLength, 4U);
}

// The same unit serves every area, so records accumulate. A 70000-byte image becomes a 70001-byte
// stream: 64 data records in the first block and 5 in the second (4465 bytes).
TEST_F(FlashFile, EachAreaStartsAtItsBlockBase)
{
    start();
    const std::string path = work.write("image.bin", patternBytes(70000));
    for (const auto &[area, base] : {std::pair{-1, 0x00000U}, {0, 0x10000U}, {1, 0x50000U}, {100, 0x10000U},
                                    {101, 0x60000U}}) {
        SCOPED_TRACE("area " + std::to_string(area));
        // Only the records sent after this count belong to this area's transfer.
        const size_t before = flashRecords(*unit).size();
        ASSERT_EQ(flash_file(area, path.c_str()), 0);
        const auto records = flashRecords(*unit);
        expectTransfer({records.begin() + static_cast<ptrdiff_t>(before), records.end()}, streamOf(patternBytes(70000)),
                       base);
        EXPECT_EQ(stored(base), streamOf(patternBytes(70000)));
    }
}

// Every refusal returns 5 before any record is sent. 327,679 bytes were accepted above and 327,680
// are refused here, so the size limit lies between the two.
TEST_F(FlashFile, RefusedFilesSendNothing)
{
    start();
    std::filesystem::create_directory(work.path() / "folder");
    const std::string good = work.write("good.bin", patternBytes(10));
    struct Case {
        const char *what;
        int32_t area;
        std::string path;
    };
    const Case cases[] = {
        {"area 2", 2, good},
        {"area -2", -2, good},
        {"missing file", 100, "missing.bin"},
        {"empty file", 100, work.write("empty.bin", {})},
        {"image of 327,680 bytes", 100, work.write("big.bin", patternBytes(327680))},
        {"image larger than the buffer", 100, work.write("huge.bin", patternBytes(400000))},
        {"a folder", 100, (work.path() / "folder").string()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(flash_file(c.area, c.path.c_str()), 5) << c.what;
    EXPECT_EQ(flash_file(100, nullptr), 5);
    EXPECT_TRUE(flashRecords(*unit).empty());
}

// Without start() there is no config channel. A bad area or a missing file still gives 5, because
// the file checks come first; only a valid file reaches the closed channel and gives 6.
TEST_F(FlashFile, ClosedChannelIsReportedAfterTheFileChecks)
{
    ASSERT_TRUE(net.ok()) << net.error();
    const std::string good = work.write("good.bin", patternBytes(10));
    EXPECT_EQ(flash_file(7, good.c_str()), 5);
    EXPECT_EQ(flash_file(100, "missing.bin"), 5);
    EXPECT_EQ(flash_file(100, good.c_str()), 6);
}

// The unit answers status 7 to the third record. flash_file returns that status and sends nothing
// more, and the channel is left open.
TEST_F(FlashFile, UnitStatusOnTheThirdRecordEndsTheTransfer)
{
    start({"--flash-status", "3:7"});
    EXPECT_EQ(flash_file(100, work.write("image.bin", patternBytes(5000)).c_str()), 7);
    const auto records = flashRecords(*unit);
    ASSERT_EQ(records.size(), 3U);
    for (const auto &r : records)
        EXPECT_FALSE(r.blockEnd());
    EXPECT_GE(configSock, 0) << "the channel stays open";
}

TEST_F(FlashFile, UnitStatusOnABlockEndRecordIsReturned)
{
    // For a 100000-byte image, the 65th record is the block-end of the first block. Its status 9
    // is returned, and no second block is sent.
    start({"--flash-status", "65:9"});
    EXPECT_EQ(flash_file(100, work.write("image.bin", patternBytes(100000)).c_str()), 9);
    const auto records = flashRecords(*unit);
    ASSERT_EQ(records.size(), 65U);
    EXPECT_TRUE(records.back().blockEnd());
}

TEST_F(FlashFile, TransportFailureEndsTheTransferWithItsCode)
{
    // The unit closes the connection on the first record, so the result is a transport code from 1
    // to 4 and only that record arrives.
    start({"--fault", "close:config:10003:1"});
    const int32_t result = flash_file(100, work.write("image.bin", patternBytes(5000)).c_str());
    EXPECT_GE(result, 1);
    EXPECT_LE(result, 4);
    EXPECT_EQ(flashRecords(*unit).size(), 1U);
}

TEST_F(FlashFile, ReplyWithoutAStatusWordIsNotTakenAsAccepted)
{
    // An accepted reply that carries no status word gives 4, not 0.
    start({"--fault", "accept-status=0:config:10003:1"});
    EXPECT_EQ(flash_file(100, work.write("image.bin", patternBytes(5000)).c_str()), 4);
    EXPECT_EQ(flashRecords(*unit).size(), 1U);
}

} // namespace
