/*
 * Implements the XDR reader and writer on big-endian words. The reader advances an offset through
 * a fixed span and checks bounds before each read. The writer appends to its vector, padding
 * strings with zeros to a multiple of four.
 */
#include "wire/xdr.hpp"

namespace unitsim {

namespace {
// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
size_t padded(size_t length) { return (length + 3U) & ~size_t{3}; }
} // namespace

uint32_t loadBe32(const uint8_t *bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

void storeBe32(uint8_t *bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

bool XdrReader::u32(uint32_t &out)
{
    if (remaining() < 4)
        return false;
    out = loadBe32(data_.data() + pos_);
    pos_ += 4;
    return true;
}

bool XdrReader::i32(int32_t &out)
{
    uint32_t word = 0;
    if (!u32(word))
        return false;
    out = static_cast<int32_t>(word);
    return true;
}

bool XdrReader::string(std::string &out, size_t maxLength)
{
    const size_t start = pos_;
    uint32_t length = 0;
    if (!u32(length))
        return false;
    // On failure the offset goes back before the length word, so a rejected string consumes
    // nothing. For example, length 5 needs 8 bytes left after the length word.
    if (length > maxLength || padded(length) > remaining()) {
        pos_ = start;
        return false;
    }
    const auto *first = reinterpret_cast<const char *>(data_.data() + pos_);
    out.assign(first, length);
    pos_ += padded(length);
    return true;
}

bool XdrReader::skipOpaque(size_t length)
{
    // The first test stops padded() from wrapping to a small value when length is near the size_t
    // maximum.
    if (length > remaining() || padded(length) > remaining())
        return false;
    pos_ += padded(length);
    return true;
}

void XdrReader::rest(std::span<const uint8_t> &out)
{
    out = data_.subspan(pos_);
    pos_ = data_.size();
}

void XdrWriter::u32(uint32_t value)
{
    uint8_t word[4];
    storeBe32(word, value);
    data_.insert(data_.end(), word, word + 4);
}

void XdrWriter::i32(int32_t value) { u32(static_cast<uint32_t>(value)); }

void XdrWriter::string(std::string_view text)
{
    u32(static_cast<uint32_t>(text.size()));
    data_.insert(data_.end(), text.begin(), text.end());
    // Adds 0 to 3 zero bytes, so a 5-byte string takes 4 + 5 + 3 = 12 bytes.
    zeros(padded(text.size()) - text.size());
}

void XdrWriter::zeros(size_t count) { data_.insert(data_.end(), count, uint8_t{0}); }

void XdrWriter::bytes(std::span<const uint8_t> data) { data_.insert(data_.end(), data.begin(), data.end()); }

} // namespace unitsim
