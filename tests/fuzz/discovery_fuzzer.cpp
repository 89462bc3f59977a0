// The answers to the broadcast search, as the search takes them into its
// server table: datagrams of any length from any sender, duplicates, and
// more servers than the table holds.
//
// Input: a sequence of datagrams, each a 16-bit length (big-endian), a
// 4-byte sender address (network byte order, as it arrives) and the bytes
// that arrived. A length beyond the bytes left stands for a datagram cut
// short by the receive (only its first bytes are read).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "discovery/search_answer.h"
#include "discovery/server_list.h"
#include "fake_peer.h"

namespace {

// The table's text for an address: its octets in the order they arrive.
void expectedText(uint32_t address, char (&text)[lanrpc::ServerList::kTextSize]) {
  uint8_t octets[4];
  std::memcpy(octets, &address, sizeof octets);
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", octets[0], octets[1], octets[2], octets[3]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto servers = std::make_unique<lanrpc::ServerList>();
  servers->clear();
  std::set<uint32_t> listed;
  std::vector<uint32_t> order;

  size_t at = 0;
  while (at + 6 <= size) {
    size_t length = size_t{data[at]} << 8 | data[at + 1];
    uint32_t sender = 0;
    std::memcpy(&sender, data + at + 2, sizeof sender);
    at += 6;
    // A datagram the input ends in is as long as what is left of it, when
    // that is less than the receive keeps.
    const size_t present = std::min(length, size - at);
    if (present < std::min(length, lanrpc::kAnswerSize)) length = present;
    // Only what the receive keeps reaches the check: at most its buffer.
    const size_t kept = std::min(length, lanrpc::kAnswerSize);
    auto answer = std::make_unique<uint8_t[]>(kept);
    std::memcpy(answer.get(), data + at, kept);
    at += present;

    const size_t before = servers->count();
    const bool added = lanrpc::takeAnswer(*servers, answer.get(), length, sender);
    // Listed exactly when it is an answer with a port, from a sender not
    // listed yet, while the table has room.
    const bool answerWithPort = length >= lanrpc::kAnswerSize && fuzz::wordAt(answer.get() + 24) != 0;
    const bool expected = answerWithPort && listed.count(sender) == 0 && before < lanrpc::ServerList::kCapacity;
    FUZZ_CHECK(added == expected);
    FUZZ_CHECK(servers->count() == before + (added ? 1 : 0));
    if (added) {
      listed.insert(sender);
      order.push_back(sender);
    }
  }

  FUZZ_CHECK(servers->count() == order.size());
  FUZZ_CHECK(servers->full() == (order.size() == lanrpc::ServerList::kCapacity));
  for (size_t i = 0; i < order.size(); ++i) {
    char text[lanrpc::ServerList::kTextSize];
    expectedText(order[i], text);
    FUZZ_CHECK(std::memchr(servers->text(i), 0, lanrpc::ServerList::kTextSize) != nullptr);
    FUZZ_CHECK(std::strcmp(servers->text(i), text) == 0);
  }
  return 0;
}
