// The flash procedure of the configuration program: the unit checks every
// record and programs a block only when its block-end record matches.
#include "unit_exchange.hpp"
#include "work_dir.hpp"

#include <algorithm>
#include <filesystem>
#include <numeric>

namespace unitexchange {
namespace {

class Flash : public UnitTest {};

// Procedure number of the flash call in the configuration program; each step below is sent as
// call(xid, kConfig, 1, kFlash, args).
constexpr uint32_t kFlash = 10003;

// One flash call and whether the unit must accept it, judged by the error word in its reply.
struct Rec {
    const char *what;
    uint32_t chunkIndex;
    uint32_t blockOffset;
    uint32_t blockBase;
    Bytes data;             // empty: a block-end record
    uint32_t blockLength;   // block-end records only
    bool accepted;
    int checksumError = 0;  // added to the data's true sum
};

Bytes flashArgs(const Rec &r)
{
    // The checksum is the plain unsigned sum of the data bytes plus checksumError, so b =
    // {5,6,7,8} with checksumError 1 is sent as 27 instead of 26.
    const uint32_t sum = std::accumulate(r.data.begin(), r.data.end(), 0U) + static_cast<uint32_t>(r.checksumError);
    // Six argument words in this order: chunk index, data length, block offset, block base, block
    // length, and checksum (0 for a block-end record), followed by the raw data.
    Bytes args = words({r.chunkIndex, static_cast<uint32_t>(r.data.size()), r.blockOffset, r.blockBase,
                        r.blockLength, r.data.empty() ? 0U : sum}) +
                 r.data;
    // This rounds up to a multiple of four and always adds four to seven zero bytes: 24 header
    // bytes plus 4 data bytes become 32, and a block end's 24 bytes become 28.
    args.resize((args.size() + 3 + 4) & ~size_t{3}, 0); // filler after the data
    return args;
}

TEST_F(Flash, EveryRecordIsCheckedAndOnlyWholeBlocksAreProgrammed)
{
    const Bytes a = {1, 2, 3, 4};
    const Bytes b = {5, 6, 7, 8};
    const Bytes big(1025, 1);
    constexpr uint32_t base = 0x60000;
    // Every refused step is followed by a restart at chunk 0, so each check is tried on a fresh
    // block; the matching block end has index 2, which is the number of data chunks, and length 8,
    // which is a plus b.
    const Rec steps[] = {
        {"first chunk", 0, 0, base, a, 0, true},
        {"wrong checksum", 1, 4, base, b, 0, false, 1},
        {"block starts again", 0, 0, base, a, 0, true},
        {"chunk index skipped", 2, 4, base, b, 0, false},
        {"block starts again", 0, 0, base, a, 0, true},
        {"block offset leaves a gap", 1, 8, base, b, 0, false},
        {"block starts again", 0, 0, base, a, 0, true},
        {"second chunk", 1, 4, base, b, 0, true},
        {"block end with the wrong length", 2, 0, base, {}, 9, false},
        {"block starts again", 0, 0, base, a, 0, true},
        {"second chunk", 1, 4, base, b, 0, true},
        {"block end with the wrong count", 3, 0, base, {}, 8, false},
        {"block starts again", 0, 0, base, a, 0, true},
        {"second chunk", 1, 4, base, b, 0, true},
        {"block end that matches", 2, 0, base, {}, 8, true},
        {"block end without data", 0, 0, base, {}, 0, false},
        {"base off a block boundary", 0, 0, base + 1, a, 0, false},
        {"base past the flash", 0, 0, 0x100000, a, 0, false},
        {"chunk over 1024 bytes", 0, 0, base, big, 0, false},
        {"first chunk of another block", 0, 0, 0x70000, a, 0, true},
        {"base changes within the block", 1, 4, 0x80000, b, 0, false},
        {"first chunk of another block", 0, 0, 0x70000, a, 0, true},
        {"a transfer cut short begins again elsewhere", 0, 0, 0x80000, a, 0, true},
        {"its second chunk", 1, 4, 0x80000, b, 0, true},
        {"its block end", 2, 0, 0x80000, {}, 8, true},
    };

    WorkDir work;
    // Each programmed block shows up in this folder as a file named after its base in hex.
    ASSERT_TRUE(startUnit({"--flash-dump", (work.path() / "dump").string()}));
    RawTcp config;
    ASSERT_TRUE(config.connect(kHost, kConfigPort));
    uint32_t xid = 500;
    for (const Rec &r : steps) {
        SCOPED_TRACE(r.what);
        const Reply reply = exchange(config, call(++xid, kConfig, 1, kFlash, flashArgs(r)));
        // A refusal still comes back as an accepted call; it is reported in the first result word,
        // and the reply carries four bytes of results.
        EXPECT_EQ(reply.acceptStat, 0U);
        ASSERT_EQ(reply.results.size(), 4U);
        if (r.accepted)
            EXPECT_EQ(reply.result(0), 0U);
        else
            EXPECT_NE(reply.result(0), 0U);
    }

    // Two blocks were programmed: the two chunks that each block end matched.
    std::vector<std::string> files;
    // The block at 0x70000 is absent: its transfer was left for 0x80000 before any block end came.
    for (const auto &entry : std::filesystem::directory_iterator(work.path() / "dump"))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"stream-60000.bin", "stream-80000.bin"}));
    EXPECT_EQ(WorkDir::read(work.path() / "dump" / "stream-60000.bin"), a + b);
    EXPECT_EQ(WorkDir::read(work.path() / "dump" / "stream-80000.bin"), a + b);
}

TEST_F(Flash, RecordsThatAreCutShortAreGarbage)
{
    ASSERT_TRUE(startUnit());
    // Three words where the six header words are due, so the arguments cannot be decoded and the
    // call is answered with accept status 4.
    const Reply reply = exchangeOnce(kConfigPort, call(7, kConfig, 1, kFlash, words({0, 4, 0})));
    EXPECT_EQ(reply.acceptStat, 4U);
}

} // namespace
} // namespace unitexchange
