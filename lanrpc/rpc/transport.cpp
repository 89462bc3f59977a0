// Record-marked exchange of one call and its reply.
#include <initializer_list>

#include "lanrpc.h"
#include "platform/socket_layer.h"
#include "rpc/constants.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace lanrpc {

int32_t replyTimeoutMs = kDefaultReplyTimeoutMs;

namespace {

using platform::Io;

constexpr int32_t kDone = 0;
constexpr int32_t kInexact = 1;
constexpr int32_t kSocketError = 2;
constexpr int32_t kClosed = 3;
constexpr int32_t kRejected = 4;

int32_t codeOf(Io io) {
  switch (io) {
    case Io::Closed: return kClosed;
    case Io::Done:
    case Io::WouldBlock: return kDone;
    case Io::Error:
    case Io::TimedOut: return kSocketError;
  }
  return kSocketError;
}

// Receives exactly `count` bytes before the deadline. `into` may be null
// to read and drop them.
int32_t recvExact(int32_t sock, uint8_t *into, size_t count, int64_t deadline) {
  uint8_t scratch[512];
  size_t got = 0;
  while (got < count) {
    size_t n = 0;
    uint8_t *target = into != nullptr ? into + got : scratch;
    const size_t want = into != nullptr ? count - got : std::min(sizeof scratch, count - got);
    const Io io = platform::recvSome(sock, target, want, n, deadline);
    if (io == Io::WouldBlock) {
      platform::yieldProcessor();
      continue;
    }
    if (io == Io::TimedOut) {
      abandonChannel(sock);
      return kSocketError;
    }
    if (io != Io::Done) return codeOf(io);
    got += n;
  }
  return got == count ? kDone : kInexact;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL setReplyTimeout(int32_t milliseconds) {
  if (milliseconds < 1) return -1;
  const int32_t previous = replyTimeoutMs;
  replyTimeoutMs = milliseconds;
  return previous;
}

LANRPC_API int32_t LANRPC_CALL putRpcMsg(int32_t sock, uint8_t *call) {
  if (sock == -1) return kClosed;
  if (call == nullptr) return kInexact;
  const size_t total = size_t{getWord(call) & 0x7FFFFFFFu} + 4;
  // A mark claiming more than the call buffer holds is never sent.
  if (total > kCallBufferSize) return kInexact;
  size_t sent = 0;
  while (sent < total) {
    size_t n = 0;
    const platform::Io io = platform::sendSome(sock, call + sent, total - sent, n);
    if (io == platform::Io::WouldBlock) {
      platform::yieldProcessor();
      continue;
    }
    if (io != platform::Io::Done) return codeOf(io);
    sent += n;
  }
  return sent == total ? kDone : kInexact;
}

LANRPC_API int32_t LANRPC_CALL getRpcReply(int32_t sock, uint8_t *reply) {
  if (sock == -1) return kClosed;
  if (reply == nullptr) return kInexact;
  const int64_t deadline = platform::nowMs() + replyTimeoutMs;

  // Every fragment up to the last one; what does not fit is drained.
  size_t length = 0;
  bool oversized = false;
  bool last = false;
  while (!last) {
    uint8_t mark[4];
    int32_t code = recvExact(sock, mark, sizeof mark, deadline);
    if (code != kDone) return code;
    const uint32_t word = getWord(mark);
    last = (word & 0x80000000u) != 0;
    const size_t fragment = word & 0x7FFFFFFFu;
    const size_t fits = std::min(fragment, kMaxReplyLength - length);
    code = recvExact(sock, reply + 4 + length, fits, deadline);
    if (code == kDone && fits < fragment) {
      oversized = true;
      code = recvExact(sock, nullptr, fragment - fits, deadline);
    }
    if (code != kDone) return code;
    length += fits;
  }
  const uint32_t mark = 0x80000000u | static_cast<uint32_t>(length);
  std::memcpy(reply, &mark, sizeof mark);

  // A record too short for the reply header is not a reply.
  if (length < kResultsOffset - 4) return kRejected;
  for (size_t offset : {4u, 8u, 12u, 24u}) wordToHostInPlace(reply + offset);
  if (hostWordAt(reply + 4) != rpcXid) return kRejected;
  ++rpcXid;
  if (hostWordAt(reply + 8) != 1 || hostWordAt(reply + 12) != 0 || hostWordAt(reply + 24) != 0) return kRejected;
  return oversized ? kRejected : kDone;
}

LANRPC_API int32_t LANRPC_CALL rpcCommunicate(int32_t sock, uint8_t *call, uint8_t *reply) {
  const int32_t sent = putRpcMsg(sock, call);
  return sent != kDone ? sent : getRpcReply(sock, reply);
}

}  // extern "C"
