// The check of one answer to the broadcast search, apart from the socket it
// arrives on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "discovery/server_list.h"

namespace lanrpc {

// An answer is read as far as its port word (xid, type, reply status,
// verifier, accept status, port).
inline constexpr size_t kAnswerSize = 28;

// Takes one answer: `answer` holds the first min(length, kAnswerSize)
// bytes of a datagram of `length` bytes from `sender` (network byte order).
// The sender is listed when the answer is long enough to carry a port and
// the port is not 0; true when it was added.
bool takeAnswer(ServerList &servers, const uint8_t *answer, size_t length, uint32_t sender);

}  // namespace lanrpc
