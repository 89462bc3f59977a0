// The GPIB address list of the unit's 6285 mode: up to 16 addresses, each a
// primary address with or without a secondary one.
#include "config/config_call.h"

namespace lanrpc {
namespace {

constexpr uint32_t kAddresses6285 = 29;
constexpr size_t kEntries = 16;
constexpr uint16_t kEndOfList = 0xFFFF;
// On the wire: a free entry, an address without a secondary address.
constexpr uint32_t kNone = 255;
constexpr uint32_t kMaxPrimary = 30;
constexpr uint32_t kSecondaryBase = 0x60;
constexpr uint32_t kMaxSecondaryByte = 0x7E;

struct Entry {
  uint32_t primary = kNone;
  uint32_t secondary = kNone;
};

// The caller's list as wire entries; false when a word breaks the rules.
bool toEntries(const uint16_t *list, Entry (&entries)[kEntries]) {
  for (size_t i = 0; i < kEntries && list[i] != kEndOfList; ++i) {
    const uint32_t high = list[i] >> 8;
    const uint32_t low = list[i] & 0xFFu;
    if (high != 0 && (high < kSecondaryBase || high > kMaxSecondaryByte)) return false;
    if (low > kMaxPrimary) return false;
    entries[i] = {low, high != 0 ? high - kSecondaryBase : kNone};
  }
  return true;
}

// Rewrites the caller's list from the unit's entries; an entry that is
// free, or that did not arrive, ends the list.
void fromEntries(XdrReader &results, uint16_t *list) {
  for (size_t i = 0; i < kEntries; ++i) {
    const bool arrived = results.available() >= 8;
    const uint32_t primary = results.word();
    const uint32_t secondary = results.word();
    if (!arrived || primary == kNone) {
      list[i] = kEndOfList;
      return;
    }
    list[i] = static_cast<uint16_t>(secondary == kNone ? primary : (secondary + kSecondaryBase) * 256 + primary);
  }
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL addresses6285(int32_t direction, uint16_t *list16) {
  Entry entries[kEntries];
  const bool listValid = direction != 1 || (list16 != nullptr && toEntries(list16, entries));
  return configOperation(
      {kAddresses6285, 132, validDirection(direction) && list16 != nullptr && listValid},
      [&](XdrWriter &args) {
        args.integer(direction);
        for (const Entry &entry : entries) {
          args.word(direction == 1 ? entry.primary : 0).word(direction == 1 ? entry.secondary : 0);
        }
      },
      [&](int32_t status, XdrReader &results) {
        if (status == 0) fromEntries(results, list16);
        return status;
      });
}

}  // extern "C"
