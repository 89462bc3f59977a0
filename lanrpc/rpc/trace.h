// One trace line per exchange, for sessions that asked for a trace.
#pragma once

#include <cstdint>

namespace lanrpc {

// The name of the current session's channel that holds `sock`.
const char *channelName(int32_t sock);
// Reports one finished exchange of the call in `call` (header words in
// network order) on `channel`: its procedure, xid, transport code and how
// long it took.
void traceExchange(const char *channel, const uint8_t *call, int32_t transport, int64_t micros);

}  // namespace lanrpc
