// XDR encoding and decoding for the simulated unit: big-endian 32-bit words,
// strings and opaque data as a length word followed by the bytes, padded with
// zeros to a multiple of four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

uint32_t loadBe32(const uint8_t *bytes);
void storeBe32(uint8_t *bytes, uint32_t value);

// Reads XDR items from a byte range. Every read checks the remaining length
// first and fails (returns false, consumes nothing) rather than read past it.
class XdrReader {
public:
    explicit XdrReader(std::span<const uint8_t> data) : data_(data) {}

    bool u32(uint32_t &out);
    bool i32(int32_t &out);
    // A variable-length string of at most maxLength bytes (plus padding).
    bool string(std::string &out, size_t maxLength);
    // Skips an opaque body of `length` bytes plus its padding.
    bool skipOpaque(size_t length);
    // Everything not read yet, as raw bytes; the reader ends up at the end.
    void rest(std::span<const uint8_t> &out);

    size_t offset() const { return pos_; }
    size_t remaining() const { return data_.size() - pos_; }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Appends XDR items to a growing byte vector.
class XdrWriter {
public:
    void u32(uint32_t value);
    void i32(int32_t value);
    void string(std::string_view text);
    void zeros(size_t count);
    void bytes(std::span<const uint8_t> data);

    std::vector<uint8_t> &data() { return data_; }
    const std::vector<uint8_t> &data() const { return data_; }
    size_t size() const { return data_.size(); }

private:
    std::vector<uint8_t> data_;
};

} // namespace unitsim
