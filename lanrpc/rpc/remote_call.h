// One remote operation: a buffer pair owned for the operation's lifetime,
// the call header and arguments, one exchange, and a bounded view of the
// results. Every operation of the library is built on this.
#pragma once

#include <cstdint>

#include "lanrpc.h"
#include "rpc/constants.h"
#include "rpc/xdr.h"

namespace lanrpc {

class RpcCall {
 public:
  RpcCall() { ready_ = getRpcBuffers(&call_, &reply_) == 1; }
  ~RpcCall() { freeRpcBuffers(&call_, &reply_); }
  RpcCall(const RpcCall &) = delete;
  RpcCall &operator=(const RpcCall &) = delete;

  // False when the buffers could not be obtained.
  bool ready() const { return ready_; }

  // Writes the header for `argLength` bytes of arguments and returns a
  // writer positioned at the first argument.
  XdrWriter begin(uint32_t program, uint32_t version, uint32_t procedure, int32_t argLength) {
    setupRPC(call_, program, version, procedure, argLength);
    return XdrWriter(call_, kArgumentsOffset, kCallBufferSize);
  }

  // Sends the call and receives its reply: the transport code.
  int32_t exchange(int32_t sock) { return rpcCommunicate(sock, call_, reply_); }
  // The two halves of an exchange, for operations that tell them apart.
  int32_t send(int32_t sock) { return putRpcMsg(sock, call_); }
  int32_t receive(int32_t sock) { return getRpcReply(sock, reply_); }

  // The result of a failed exchange for operations that report a rejected
  // reply by its first result word: that word when a reply was read and
  // holds a non-zero one, else the transport code.
  int32_t rejectedWordOr(int32_t transport) const {
    const int32_t word = firstResultWord();
    return word != 0 ? word : transport;
  }

  // The results that arrived, from the first result word on.
  XdrReader results() const { return XdrReader(reply_, kResultsOffset, receivedEnd()); }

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

  uint8_t *call_ = nullptr;
  uint8_t *reply_ = nullptr;
  bool ready_ = false;
};

}  // namespace lanrpc
