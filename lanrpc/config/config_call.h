// The sequence every configuration-program operation follows: the channel
// must be open, one buffer pair, the argument check, the call with the
// direction word first, one exchange, the unit's status word.
#pragma once

#include <cstdint>

#include "lanrpc.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"

namespace lanrpc {

inline constexpr int32_t kConfigExchangeFailed = -1;
inline constexpr int32_t kConfigRefused = 5;
inline constexpr int32_t kConfigNotOpen = 6;
inline constexpr int32_t kConfigNoBuffers = 9;

// The unit's reboot command, as the export `reboot` sends it. Callers
// inside the library use this, never the export: a reference to that name
// binds to the first definition in the process's symbol scope, which is the
// C library's reboot(2) when liblanrpc was loaded after it (dlopen, as
// Python's ctypes does).
int32_t rebootUnit();

// The direction argument: 0 reads from the unit, 1 writes to it.
inline bool validDirection(int32_t direction) { return direction == 0 || direction == 1; }

struct ConfigRequest {
  uint32_t procedure;
  int32_t argLength;
  // False when an argument was refused: 5, nothing sent.
  bool accepted = true;
  // The fixed result words every reply carries, the status word included;
  // a reply without them counts as rejected (4): nothing is taken from it.
  size_t resultWords = 1;
};

// Runs one operation. `encode(XdrWriter&)` writes the arguments from the
// first one on; after a completed exchange `complete(status, XdrReader&)`
// (the reader positioned after the status word) takes the results and
// returns the operation's result; after a failed exchange, or a reply
// without the fixed results, `failed(transport, RpcCall&)` returns it.
template <typename Encode, typename Complete, typename Failed>
int32_t configOperation(const ConfigRequest &request, Encode &&encode, Complete &&complete, Failed &&failed) {
  Session &session = current();
  if (session.config() == -1) return kConfigNotOpen;
  if (!request.accepted) return kConfigRefused;
  RpcCall call;
  XdrWriter args = call.begin(kConfigProgram, kConfigVersion, request.procedure, request.argLength);
  encode(args);
  int32_t transport = call.exchange(session.config());
  if (transport == 0 && !call.resultsHold(request.resultWords)) transport = session.last.transport = kReplyRejected;
  if (transport != 0) return failed(transport, call);
  XdrReader results = call.results();
  const int32_t status = results.integer();
  return complete(status, results);
}

// The usual case: a failed exchange gives -1 and leaves the caller's data.
template <typename Encode, typename Complete>
int32_t configOperation(const ConfigRequest &request, Encode &&encode, Complete &&complete) {
  return configOperation(request, encode, complete, [](int32_t, RpcCall &) { return kConfigExchangeFailed; });
}

}  // namespace lanrpc
