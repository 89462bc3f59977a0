// Big-endian words in byte buffers, and bounded readers and writers over
// the message buffers. No pointer casts: every word is assembled from
// bytes, so alignment never matters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lanrpc {

inline void putWord(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

inline uint32_t getWord(const uint8_t *at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

// Stores the word at `at` back in host order (the reply header is kept
// that way after receipt).
inline void wordToHostInPlace(uint8_t *at) {
  const uint32_t value = getWord(at);
  std::memcpy(at, &value, sizeof value);
}

inline uint32_t hostWordAt(const uint8_t *at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

inline uint32_t roundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// Writes XDR items from a start offset; never past `end`. A write that
// does not fit is dropped and marks the writer as overflowed.
class XdrWriter {
 public:
  XdrWriter(uint8_t *buffer, size_t start, size_t end) : buffer_(buffer), at_(start), end_(end) {}

  XdrWriter &word(uint32_t value) {
    if (fits(4)) putWord(buffer_ + at_, value);
    at_ += 4;
    return *this;
  }
  XdrWriter &integer(int32_t value) { return word(static_cast<uint32_t>(value)); }
  // Raw bytes followed by zero padding to a multiple of 4.
  XdrWriter &bytes(const void *data, size_t count) {
    const size_t padded = roundUp4(static_cast<uint32_t>(count));
    if (fits(padded)) {
      if (count > 0) std::memcpy(buffer_ + at_, data, count);
      std::memset(buffer_ + at_ + count, 0, padded - count);
    }
    at_ += padded;
    return *this;
  }
  // Length word, then the bytes with padding (XDR string or opaque).
  XdrWriter &opaque(const void *data, size_t count) {
    word(static_cast<uint32_t>(count));
    return bytes(data, count);
  }
  size_t offset() const { return at_; }
  bool overflowed() const { return at_ > end_; }

 private:
  bool fits(size_t count) const { return at_ <= end_ && count <= end_ - at_; }
  uint8_t *buffer_;
  size_t at_;
  size_t end_;
};

// Reads XDR items from a start offset up to the end of what arrived.
// Reading past the end yields zeros and marks the reader as short.
class XdrReader {
 public:
  XdrReader(const uint8_t *buffer, size_t start, size_t end) : buffer_(buffer), at_(start), end_(end) {}

  uint32_t word() {
    uint32_t value = 0;
    if (available() >= 4) value = getWord(buffer_ + at_);
    else short_ = true;
    at_ += 4;
    return value;
  }
  int32_t integer() { return static_cast<int32_t>(word()); }
  // Pointer to the next `count` bytes and how many of them arrived
  // (at most `count`); advances past them and their padding.
  const uint8_t *bytes(size_t count, size_t &arrived) {
    const uint8_t *start = buffer_ + std::min(at_, end_);
    arrived = std::min(count, available());
    if (arrived < count) short_ = true;
    at_ += roundUp4(static_cast<uint32_t>(std::min<size_t>(count, 0x7FFFFFF0u)));
    return start;
  }
  size_t available() const { return at_ < end_ ? end_ - at_ : 0; }
  size_t offset() const { return at_; }
  bool isShort() const { return short_; }

 private:
  const uint8_t *buffer_;
  size_t at_;
  size_t end_;
  bool short_ = false;
};

}  // namespace lanrpc
