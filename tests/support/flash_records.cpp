/*
 * Picks out the records a simulated unit received on "config" that carry the flash program and
 * procedure numbers, and decodes each one into a FlashRecordSeen. It reads words with r.word at
 * offsets 0 and 44 through 64, then copies the chunk bytes that follow the checksum word, starting
 * at offset 68.
 */
#include "flash_records.hpp"

#include <gtest/gtest.h>

namespace testsupport {

namespace {
constexpr uint32_t kConfigProgram = 1515151515;
constexpr uint32_t kFlashProcedure = 10003;
constexpr size_t kDataOffset = 68;
} // namespace

std::vector<FlashRecordSeen> flashRecords(const SimUnit &unit)
{
    std::vector<FlashRecordSeen> records;
    for (const ReceivedRecord &r : unit.received("config")) {
        if (r.program() != kConfigProgram || r.procedure() != kFlashProcedure)
            continue;
        FlashRecordSeen seen;
        seen.mark = r.word(0);
        seen.xid = r.xid();
        seen.chunkIndex = r.word(44);
        seen.chunkLength = r.word(48);
        seen.blockOffset = r.word(52);
        seen.blockBase = r.word(56);
        seen.blockLength = r.word(60);
        seen.checksum = r.word(64);
        seen.size = r.bytes.size();
        // The min keeps the unsigned subtraction from wrapping. With 100 bytes and chunkLength 32,
        // 100 - 68 = 32 fits. A record shorter than 68 bytes leaves room only for chunkLength 0.
        if (seen.chunkLength <= r.bytes.size() - std::min(r.bytes.size(), kDataOffset))
            seen.data.assign(r.bytes.begin() + kDataOffset, r.bytes.begin() + kDataOffset + seen.chunkLength);
        else
            ADD_FAILURE() << "record shorter than its chunk length " << seen.chunkLength;
        // A record whose chunk does not fit is still returned, with empty data, so the count and
        // order stay the same.
        records.push_back(std::move(seen));
    }
    return records;
}

} // namespace testsupport
