// Record marking on TCP streams: each fragment is preceded by a 4-byte mark
// whose bit 31 flags the last fragment of a record and whose low 31 bits give
// the fragment's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace unitsim {

inline constexpr uint32_t kLastFragment = 0x80000000U;

struct Record {
    std::vector<uint8_t> raw;     // every byte received for it, marks included
    std::vector<uint8_t> message; // the fragments' bodies joined
};

// Reassembles whole records from the bytes of one connection, however the
// stream was cut into reads and however many fragments a record has.
class RecordAssembler {
public:
    explicit RecordAssembler(size_t maxRecordBytes) : max_(maxRecordBytes) {}

    // Appends completed records to `out`. Returns false once a record has
    // grown past the limit; the stream cannot be resynchronised after that.
    bool feed(std::span<const uint8_t> bytes, std::vector<Record> &out);

private:
    size_t max_;
    Record current_;
    uint8_t mark_[4] = {};
    size_t markFill_ = 0;
    size_t fragmentLeft_ = 0;
    bool inFragment_ = false;
    bool lastFragment_ = false;
};

// The message as one record of one fragment.
std::vector<uint8_t> frameRecord(std::span<const uint8_t> message);

// The message cut into `parts` fragments (fewer if it is too short), each
// with its own mark; only the last carries bit 31.
std::vector<std::vector<uint8_t>> frameFragments(std::span<const uint8_t> message, size_t parts);

} // namespace unitsim
