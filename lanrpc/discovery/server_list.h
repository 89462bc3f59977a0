// The servers the last search found, kept until the next search.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lanrpc {

class ServerList {
 public:
  static constexpr size_t kCapacity = 256;
  // "255.255.255.255" and its NUL.
  static constexpr size_t kTextSize = 16;

  // Forgets every entry.
  void clear();
  // Lists `address` (network byte order) unless it is listed already or
  // the list is full; true when it was added.
  bool add(uint32_t address);
  size_t count() const { return count_; }
  bool full() const { return count_ == kCapacity; }
  // Entry `index` as dotted-decimal text with its NUL (at most 16 bytes).
  const char *text(size_t index) const { return texts_[index].data(); }

 private:
  std::array<uint32_t, kCapacity> addresses_{};
  std::array<std::array<char, kTextSize>, kCapacity> texts_{};
  size_t count_ = 0;
};

}  // namespace lanrpc
