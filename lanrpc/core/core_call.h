// The shape every instrument-channel operation shares: the connection must
// be open, one buffer pair, the call, one exchange, the device's error
// word, then the operation's own results.
#pragma once

#include <cstdint>

#include "lanrpc.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"

namespace lanrpc {

struct CoreRequest {
  uint32_t procedure;
  int32_t argLength;
  // Channel and program: the core channel unless stated.
  int32_t *channel = &coreSock;
  uint32_t program = kCoreProgram;
  // Result when the buffers cannot be obtained.
  int32_t noBuffers = -1;
};

// Runs one operation. `encode(XdrWriter&)` writes the arguments;
// `decode(XdrReader&)` takes the results after the error word when the
// device reported success. Returns -1 with the connection closed, the
// transport code of a failed exchange, the device's error, or 0.
template <typename Encode, typename Decode>
int32_t coreOperation(const CoreRequest &request, Encode &&encode, Decode &&decode) {
  if (!eth488Open) return -1;
  RpcCall call;
  if (!call.ready()) return request.noBuffers;
  XdrWriter args = call.begin(request.program, kInstrumentVersion, request.procedure, request.argLength);
  encode(args);
  const int32_t transport = call.exchange(*request.channel);
  if (transport != 0) return transport;
  XdrReader results = call.results();
  const int32_t error = results.integer();
  if (error != 0) return error;
  decode(results);
  return 0;
}

template <typename Encode>
int32_t coreOperation(const CoreRequest &request, Encode &&encode) {
  return coreOperation(request, encode, [](XdrReader &) {});
}

}  // namespace lanrpc
