// The sum of a run of bytes, as the flash records' checksums and the image
// checksum byte need it: eight bytes a step in 16-bit lanes, folded before
// a lane can overflow.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lanrpc {

inline uint32_t byteSum(const uint8_t *bytes, size_t count) {
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
  // Each step adds at most 2 * 255 to a 16-bit lane.
  constexpr size_t kStepsPerFold = 128;
  uint64_t total = 0;
  while (count >= 8) {
    const size_t steps = std::min(count / 8, kStepsPerFold);
    uint64_t lanes = 0;
    for (size_t i = 0; i < steps; ++i, bytes += 8) {
      uint64_t word;
      std::memcpy(&word, bytes, sizeof word);
      lanes += (word & kEvenBytes) + ((word >> 8) & kEvenBytes);
    }
    count -= steps * 8;
    lanes = (lanes & 0x0000FFFF0000FFFFull) + ((lanes >> 16) & 0x0000FFFF0000FFFFull);
    total += (lanes & 0xFFFFFFFFull) + (lanes >> 32);
  }
  while (count-- > 0) total += *bytes++;
  return static_cast<uint32_t>(total);
}

}  // namespace lanrpc
