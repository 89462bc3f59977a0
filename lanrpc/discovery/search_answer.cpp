#include "discovery/search_answer.h"

#include "rpc/xdr.h"

namespace lanrpc {
namespace {

constexpr size_t kPortOffset = 24;

}  // namespace

bool takeAnswer(ServerList &servers, const uint8_t *answer, size_t length, uint32_t sender) {
  // Too short to carry a port: not an answer.
  if (length < kAnswerSize) return false;
  if (getWord(answer + kPortOffset) == 0) return false;
  return servers.add(sender);
}

}  // namespace lanrpc
