/*
 * Collects flash records into blocks and writes each finished block into flash_, a 1 MiB image
 * that starts filled with 0xFF. take routes a record to takeData or takeBlockEnd by its chunk
 * length, and drops the partial block on any refusal. takeBlockEnd tracks the current stream
 * through streamBase_ and streamEnd_, so blocks written back to back extend one stream. It records
 * that stream's length in streams_ and then calls the stream hooks.
 */
#include "flash/flash_memory.hpp"

#include <algorithm>
#include <numeric>

namespace unitsim {

FlashMemory::FlashMemory() : flash_(kSize, 0xFF) {}

FlashStatus FlashMemory::take(const FlashRecord &record)
{
    // A zero chunk length marks the block-end record, so a data record never carries an empty
    // chunk.
    const FlashStatus status = record.chunkLength == 0 ? takeBlockEnd(record) : takeData(record);
    if (status != FlashStatus::Accepted)
        dropBlock();
    return status;
}

FlashStatus FlashMemory::takeData(const FlashRecord &record)
{
    if (record.chunkLength > kChunk || record.chunkLength > record.data.size())
        return FlashStatus::BadLength;
    const auto data = record.data.first(record.chunkLength);
    // The checksum is the plain 32-bit sum of the chunk's bytes: bytes 1, 2 and 3 need checksum 6.
    if (std::accumulate(data.begin(), data.end(), uint32_t{0}) != record.checksum)
        return FlashStatus::BadChecksum;
    if (record.blockBase % kBlock != 0 || record.blockBase >= kSize)
        return FlashStatus::BadBlockBase;
    // A block that starts again from its first chunk means the transfer
    // before it was cut short: what came of the unfinished block is dropped.
    if (chunks_ > 0 && record.chunkIndex == 0 && record.blockOffset == 0)
        dropBlock();
    if (chunks_ > 0 && record.blockBase != blockBase_)
        return FlashStatus::BadBlockBase;
    // Chunks must follow on exactly: after two chunks of 1024 bytes, the next needs index 2 and
    // offset 2048.
    if (record.chunkIndex != chunks_ || record.blockOffset != block_.size())
        return FlashStatus::OutOfSequence;
    // Sixty-four full chunks fill a 64 KiB block, so a sixty-fifth is refused.
    if (block_.size() + data.size() > kBlock)
        return FlashStatus::BadLength;
    blockBase_ = record.blockBase;
    block_.insert(block_.end(), data.begin(), data.end());
    ++chunks_;
    return FlashStatus::Accepted;
}

FlashStatus FlashMemory::takeBlockEnd(const FlashRecord &record)
{
    if (chunks_ == 0 || record.chunkIndex != chunks_ || record.blockLength != block_.size())
        return FlashStatus::BadBlockEnd;
    if (record.blockBase != blockBase_)
        return FlashStatus::BadBlockBase;
    // The block fits because its base is a multiple of 64 KiB below 1 MiB and it holds at most 64
    // KiB.
    std::copy(block_.begin(), block_.end(), flash_.begin() + blockBase_);

    // Two 64 KiB blocks at 0x10000 and 0x20000 form one stream at 0x10000 of 0x20000 bytes, since
    // the second starts where the first ended.
    if (blockBase_ != streamEnd_)
        streamBase_ = blockBase_;
    streamEnd_ = blockBase_ + static_cast<uint32_t>(block_.size());
    streams_[streamBase_] = streamEnd_ - streamBase_;
    block_.clear();
    chunks_ = 0;
    for (const auto &hook : streamHooks_)
        hook(streamBase_, stream(streamBase_));
    return FlashStatus::Accepted;
}

void FlashMemory::dropBlock()
{
    block_.clear();
    chunks_ = 0;
    // What follows a refused record is a new transfer.
    streamEnd_ = kSize;
}

bool FlashMemory::restoreStream(uint32_t base, std::span<const uint8_t> bytes)
{
    // Comparing the size with the space left avoids computing base + size, which could overflow.
    if (base >= kSize || bytes.size() > kSize - base)
        return false;
    std::copy(bytes.begin(), bytes.end(), flash_.begin() + base);
    // The current stream is left as it was, so the next programmed block does not continue a
    // restored stream unless it starts where the last programmed block ended.
    streams_[base] = static_cast<uint32_t>(bytes.size());
    return true;
}

std::span<const uint8_t> FlashMemory::stream(uint32_t base) const
{
    const auto it = streams_.find(base);
    if (it == streams_.end())
        return {};
    // The span points into flash_ itself, so later blocks written over the same bytes change what
    // it shows.
    return std::span<const uint8_t>(flash_).subspan(base, it->second);
}

} // namespace unitsim
