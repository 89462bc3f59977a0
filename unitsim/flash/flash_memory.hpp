// The unit's flash memory as the flash procedure programs it: records are
// checked one by one and collected into blocks; a block is written to the
// flash only when its block-end record arrives and matches what came.
// A block that starts where the block programmed before it ended continues
// that block's stream; any other block starts a new stream. Each stream is
// remembered by the address it starts at.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

namespace unitsim {

// One flash record as it arrives: the six argument words and the data.
struct FlashRecord {
    uint32_t chunkIndex = 0;
    uint32_t chunkLength = 0;
    uint32_t blockOffset = 0;
    uint32_t blockBase = 0;
    uint32_t blockLength = 0;
    uint32_t checksum = 0;
    std::span<const uint8_t> data;
};

// Status words the unit answers; 0 accepts the record.
enum class FlashStatus : uint32_t {
    Accepted = 0,
    BadChecksum = 0x21,  // the chunk's bytes do not add up to its checksum
    OutOfSequence = 0x22, // chunk index or block offset not the next one
    BadBlockBase = 0x23, // base outside the flash, not on a block boundary, or changed within a block
    BadLength = 0x24,    // chunk longer than 1024 bytes or than the record, block longer than 64 KiB
    BadBlockEnd = 0x25,  // block-end count or length differs from what arrived
};

class FlashMemory {
public:
    static constexpr uint32_t kSize = 0x100000;
    static constexpr uint32_t kBlock = 0x10000;
    static constexpr uint32_t kChunk = 1024;

    FlashMemory();

    // Checks one record and takes it; a refused record also drops the block
    // it belonged to.
    FlashStatus take(const FlashRecord &record);

    // The stream programmed last that starts at `base` (empty if none).
    std::span<const uint8_t> stream(uint32_t base) const;
    // Every stream programmed so far: where it starts -> how long it is.
    const std::map<uint32_t, uint32_t> &streams() const { return streams_; }
    // Puts back a stream the flash held when the unit was switched off,
    // without calling the hooks; false when it does not fit in the flash.
    bool restoreStream(uint32_t base, std::span<const uint8_t> bytes);
    // Called after every block with the stream it belongs to, as far as
    // it is programmed so far.
    void onStreamProgrammed(std::function<void(uint32_t base, std::span<const uint8_t> bytes)> hook)
    {
        streamHooks_.push_back(std::move(hook));
    }

private:
    FlashStatus takeData(const FlashRecord &record);
    FlashStatus takeBlockEnd(const FlashRecord &record);
    void dropBlock();

    std::vector<uint8_t> flash_;
    // The block being received.
    std::vector<uint8_t> block_;
    uint32_t blockBase_ = 0;
    uint32_t chunks_ = 0;
    // The stream being programmed: where it starts and how far it reaches.
    uint32_t streamBase_ = 0;
    uint32_t streamEnd_ = kSize;
    std::map<uint32_t, uint32_t> streams_; // base -> length
    std::vector<std::function<void(uint32_t, std::span<const uint8_t>)>> streamHooks_;
};

} // namespace unitsim
