// The library's internal globals: the transaction counter, the gateway
// connection's flags and the interface link. The channel sockets are the
// exported variables of lanrpc.h.
#pragma once

#include <atomic>
#include <cstdint>

namespace lanrpc {

// Transaction id of the next call; advanced by every accepted reply.
// Atomic because a service-request callback, on the listener thread, may
// make calls of its own while the client's thread makes none.
extern std::atomic<uint32_t> rpcXid;
// How long a reply is awaited, in milliseconds.
extern int32_t replyTimeoutMs;

extern bool winsockStarted;
extern bool eth488Open;
// GPIB interface name that device names are built from, and whether to.
inline constexpr int kIfNameSize = 128;
extern char gpibIfName[kIfNameSize];
extern bool useIfName;
// The library's own link to the bare interface, -1 when none.
extern int32_t ifLink;
// The accepted interrupt channel, shared with the listener thread.
extern std::atomic<int32_t> intrSock;

// Closes a channel after a reply time-out: the library's channel that
// holds `sock` is closed and set to -1; a socket of the caller's own is
// shut down so that a late reply can never be read as the next answer.
void abandonChannel(int32_t sock);

}  // namespace lanrpc
