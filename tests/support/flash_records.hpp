// The flash records a unit received, decoded for tests.
#pragma once

#include "sim_unit.hpp"

#include <cstdint>
#include <vector>

namespace testsupport {

struct FlashRecordSeen {
    uint32_t mark = 0;
    uint32_t xid = 0;
    uint32_t chunkIndex = 0;
    uint32_t chunkLength = 0;
    uint32_t blockOffset = 0;
    uint32_t blockBase = 0;
    uint32_t blockLength = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> data; // chunkLength bytes
    size_t size = 0;           // bytes of the record, mark included

    bool blockEnd() const { return chunkLength == 0; }
};

// Every call of the flash procedure the unit received, in order.
std::vector<FlashRecordSeen> flashRecords(const SimUnit &unit);

} // namespace testsupport
