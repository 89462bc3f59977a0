// One remote operation: a buffer pair owned for the operation's lifetime,
// the call header and arguments, one exchange, and a bounded view of the
// results. Every operation of the library is built on this.
#pragma once

#include <cstdint>
#include <cstring>

#include "lanrpc.h"
#include "rpc/constants.h"
#include "platform/socket_layer.h"
#include "rpc/state.h"
#include "rpc/trace.h"
#include "rpc/xdr.h"

namespace lanrpc {

// Transport code of a reply that was read but not accepted.
inline constexpr int32_t kReplyRejected = 4;

class RpcCall {
 public:
  // The buffers live in the object: no allocation per call. The reply's
  // mark starts at 0, so a reply that never arrived holds no results.
  RpcCall() { std::memset(reply_, 0, 4); }
  RpcCall(const RpcCall &) = delete;
  RpcCall &operator=(const RpcCall &) = delete;

  // Writes the header for `argLength` bytes of arguments and returns a
  // writer positioned at the first argument. The argument bytes are zero
  // until written, up to the record's end.
  XdrWriter begin(uint32_t program, uint32_t version, uint32_t procedure, int32_t argLength) {
    setupRPC(call_, program, version, procedure, argLength);
    const size_t end = std::min<size_t>(kCallBufferSize, (getWord(call_) & 0x7FFFFFFFu) + 4);
    if (end > kArgumentsOffset) std::memset(call_ + kArgumentsOffset, 0, end - kArgumentsOffset);
    return XdrWriter(call_, kArgumentsOffset, kCallBufferSize);
  }

  // Sends the call and receives its reply: the transport code. A session
  // that asked for a trace hears of each exchange.
  int32_t exchange(int32_t sock);
  // The two halves of an exchange, for operations that tell them apart.
  int32_t send(int32_t sock);
  int32_t receive(int32_t sock);

  // The result of a failed exchange for operations that report a rejected
  // reply by its first result word: that word when a reply was read and
  // holds a non-zero one, else the transport code.
  int32_t rejectedWordOr(int32_t transport) const {
    const int32_t word = firstResultWord();
    return word != 0 ? word : transport;
  }

  // The results that arrived, from the first result word on.
  XdrReader results() const { return XdrReader(reply_, kResultsOffset, receivedEnd()); }
  // True when the reply holds at least `words` result words: an operation
  // reads nothing from a reply that lacks its fixed results.
  bool resultsHold(size_t words) const { return results().available() >= 4 * words; }

  // The first result word, or 0 if the reply held none (or none arrived).
  int32_t firstResultWord() const { return results().integer(); }

  uint8_t *callBuffer() { return call_; }
  uint8_t *replyBuffer() { return reply_; }

 private:
  // End of the received record within the reply buffer.
  size_t receivedEnd() const {
    const size_t length = hostWordAt(reply_) & 0x7FFFFFFFu;
    return std::min(length + 4, kReplyBufferSize);
  }

  int64_t started_ = 0;
  alignas(8) uint8_t call_[kCallBufferSize];
  alignas(8) uint8_t reply_[kReplyBufferSize];
};

inline int32_t RpcCall::exchange(int32_t sock) {
  if (!current().tracing()) return rpcCommunicate(sock, call_, reply_);
  const int64_t start = platform::nowMicros();
  // A fault may close the channel: its name is taken first.
  const char *channel = channelName(sock);
  const int32_t transport = rpcCommunicate(sock, call_, reply_);
  traceExchange(channel, call_, transport, platform::nowMicros() - start);
  return transport;
}

inline int32_t RpcCall::send(int32_t sock) {
  started_ = platform::nowMicros();
  const int32_t transport = putRpcMsg(sock, call_);
  if (transport != 0 && current().tracing()) traceExchange(channelName(sock), call_, transport, 0);
  return transport;
}

inline int32_t RpcCall::receive(int32_t sock) {
  if (!current().tracing()) return getRpcReply(sock, reply_);
  const char *channel = channelName(sock);
  const int32_t transport = getRpcReply(sock, reply_);
  traceExchange(channel, call_, transport, platform::nowMicros() - started_);
  return transport;
}

}  // namespace lanrpc
