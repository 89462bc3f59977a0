// The search for listeners on the bus: the gateway makes itself talker and
// a candidate address listener, releases ATN and reads NDAC, which an
// instrument that took the listen address holds asserted.
#include <array>
#include <string>

#include "lanrpc.h"

namespace lanrpc {
namespace {

constexpr char kUnlisten = 0x3F;
constexpr char kUntalk = 0x5F;
constexpr int kTalkBase = 0x40;
constexpr int kListenBase = 0x20;
constexpr int kSecondaryBase = 0x60;
constexpr int32_t kMaxAddress = 30;
constexpr int32_t kNdac = 3;
constexpr int32_t kWaitLock = 1;
constexpr int32_t kLockTimeoutMs = 2000;
constexpr int32_t kOutOfRange = -2;
constexpr int16_t kEndOfList = -1;

char talk(int32_t address) { return static_cast<char>(kTalkBase + address); }
char listen(int32_t address) { return static_cast<char>(kListenBase + address); }
char secondary(int32_t number) { return static_cast<char>(kSecondaryBase + number); }
bool validAddress(int32_t address) { return address >= 0 && address <= kMaxAddress; }

// One probe: the command bytes, ATN released, NDAC read. The first failing
// call's result, or 0 with `ndac` set; a failure to release ATN counts
// unless `atnMayFail`.
int32_t probe(int32_t lid, const std::string &bytes, int32_t &ndac, bool atnMayFail = false) {
  int32_t result = sendCmd(lid, bytes.c_str());
  if (result != 0) return result;
  result = setATN(lid, 0);
  if (result != 0 && !atnMayFail) return result;
  return queryBusStatus(lid, kNdac, &ndac);
}

// The gateway's own bus address; a value no bus address can have is a
// failed precondition (-1).
int32_t ownAddress(int32_t lid, int32_t &ctrl) {
  const int32_t result = busAddress(lid, &ctrl);
  if (result != 0) return result;
  return validAddress(ctrl) ? 0 : -1;
}

// Collects the entries found, never more than the caller has room for.
class ResultList {
 public:
  ResultList(int16_t *results, int32_t maxResults) : results_(results), room_(maxResults) {}
  bool full() const { return count_ >= room_; }
  void append(int32_t entry) {
    if (!full()) results_[count_++] = static_cast<int16_t>(entry);
  }
  void terminate() { results_[count_] = kEndOfList; }

 private:
  int16_t *results_;
  int32_t room_;
  int32_t count_ = 0;
};

// Probes one primary address: the group probe (every secondary address at
// once), then the primary address alone, then each secondary address.
int32_t searchAddress(int32_t lid, int32_t ctrl, int32_t address, ResultList &found) {
  const std::string head = {kUnlisten, kUntalk, talk(ctrl), listen(address)};
  std::string group = head;
  for (int32_t k = 0; k <= kMaxAddress; ++k)
    if (k != ctrl) group += secondary(k);

  int32_t ndac = 0;
  int32_t result = probe(lid, group, ndac, true);
  if (result != 0 || ndac == 0) return result;
  result = probe(lid, head, ndac);
  if (result != 0) return result;
  if (ndac != 0) {
    found.append(address);
    return 0;
  }
  // Answers only with a secondary address: every one is tried, and the
  // first failure is the result, after the scan.
  int32_t firstFailure = 0;
  for (int32_t k = 0; k <= kMaxAddress; ++k) {
    result = probe(lid, head + secondary(k), ndac);
    if (result != 0) {
      if (firstFailure == 0) firstFailure = result;
      continue;
    }
    if (ndac != 0) found.append((kSecondaryBase + k) * 256 + address);
  }
  return firstFailure;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL findListeners(int32_t lid, const int16_t *addresses, int16_t *results,
                                             int32_t maxResults) {
  if (addresses == nullptr || results == nullptr || maxResults < 0) return -1;
  int32_t result = device_lock(lid, kWaitLock, kLockTimeoutMs);
  if (result != 0) return result;
  int32_t ctrl = 0;
  result = ownAddress(lid, ctrl);
  if (result != 0) {
    device_unlock(lid);
    return result;
  }
  ResultList found(results, maxResults);
  for (const int16_t *entry = addresses; *entry != kEndOfList && !found.full() && result == 0; ++entry) {
    if (*entry == ctrl) continue;  // the gateway itself
    result = validAddress(*entry) ? searchAddress(lid, ctrl, *entry, found) : kOutOfRange;
  }
  found.terminate();
  device_unlock(lid);
  return result;
}

LANRPC_API int32_t LANRPC_CALL devPresent(int32_t lid, int32_t *present, int32_t primary, int32_t secondaryNumber) {
  if (present == nullptr) return -1;
  if (!validAddress(primary) || !validAddress(secondaryNumber)) return kOutOfRange;
  int32_t ctrl = 0;
  int32_t result = ownAddress(lid, ctrl);
  if (result != 0) return result;
  std::string bytes = {kUntalk, kUnlisten, talk(ctrl), listen(primary)};
  if (secondaryNumber != 0) bytes += secondary(secondaryNumber);
  int32_t ndac = 0;
  result = probe(lid, bytes, ndac);
  if (result == 0) *present = ndac;
  return result;
}

}  // extern "C"
