// The shape every instrument-channel operation shares: the connection must
// be open, one buffer pair, the call, one exchange, the device's error
// word, then the operation's own results.
#pragma once

#include <cstdint>
#include <optional>

#include "lanrpc.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"

namespace lanrpc {

struct CoreRequest {
  uint32_t procedure;
  int32_t argLength;
  // Channel and program: the core channel unless stated.
  int channel = kCoreChannel;
  uint32_t program = kCoreProgram;
  // Not 0 when an argument was refused: the result, nothing sent.
  int32_t refused = 0;
  // The fixed result words every reply carries, the error word included;
  // a reply without them is rejected (4) and nothing is taken from it.
  size_t resultWords = 1;
  // Result when the call cannot be sent, for operations that send and
  // receive in two steps; unset: the transport code of the exchange.
  std::optional<int32_t> sendFailed = std::nullopt;
  // False for the operations that use the core channel in whatever state
  // it is in (a closed channel then gives transport code 3).
  bool needsConnection = true;
};

// Runs one operation. `encode(XdrWriter&)` writes the arguments;
// `decode(XdrReader&)` takes the results after the error word when the
// device reported success; `failed(transport, RpcCall&)` gives the result
// of a failed exchange, a short reply counting as rejected (4). Returns -1 with the connection closed (when the
// request needs it open), the refusal, that result, the device's error,
// or 0.
template <typename Encode, typename Decode, typename Failed>
int32_t coreOperation(const CoreRequest &request, Encode &&encode, Decode &&decode, Failed &&failed) {
  Session &session = current();
  if (request.needsConnection && !session.eth488Open) return -1;
  if (request.refused != 0) return request.refused;
  RpcCall call;
  XdrWriter args = call.begin(request.program, kInstrumentVersion, request.procedure, request.argLength);
  encode(args);
  int32_t transport = 0;
  if (request.sendFailed) {
    if (call.send(session.channel(request.channel)) != 0) return *request.sendFailed;
    transport = call.receive(session.channel(request.channel));
  } else {
    transport = call.exchange(session.channel(request.channel));
  }
  if (transport == 0 && !call.resultsHold(request.resultWords)) transport = session.last.transport = kReplyRejected;
  if (transport != 0) return failed(transport, call);
  XdrReader results = call.results();
  const int32_t error = results.integer();
  if (error != 0) return error;
  decode(results);
  return 0;
}

// The usual case: a failed exchange gives its transport code.
template <typename Encode, typename Decode>
int32_t coreOperation(const CoreRequest &request, Encode &&encode, Decode &&decode) {
  return coreOperation(request, encode, decode, [](int32_t transport, RpcCall &) { return transport; });
}

template <typename Encode>
int32_t coreOperation(const CoreRequest &request, Encode &&encode) {
  return coreOperation(request, encode, [](XdrReader &) {});
}

}  // namespace lanrpc
