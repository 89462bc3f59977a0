/*
 * Keeps up to 256 distinct IPv4 addresses in the order they were added. Each entry's
 * dotted-decimal text is built once when it is added, and text() returns it until clear() wipes
 * it.
 */
#include "discovery/server_list.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lanrpc {

void ServerList::clear() {
  addresses_.fill(0);
  for (auto &text : texts_) text.fill('\0');
  count_ = 0;
}

bool ServerList::add(uint32_t address) {
  if (full()) return false;
  const auto listed = addresses_.begin() + static_cast<std::ptrdiff_t>(count_);
  // Only listed entries are searched, so the zeroed slots past count_ never match.
  if (std::find(addresses_.begin(), listed, address) != listed) return false;
  // Network byte order: the first octet is the lowest-addressed byte.
  uint8_t octets[4];
  std::memcpy(octets, &address, sizeof octets);
  std::snprintf(texts_[count_].data(), kTextSize, "%d.%d.%d.%d", octets[0], octets[1], octets[2], octets[3]);
  addresses_[count_] = address;
  ++count_;
  return true;
}

}  // namespace lanrpc
