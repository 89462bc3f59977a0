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
// How long a reply is awaited, in milliseconds; sends are bounded alike.
extern int32_t replyTimeoutMs;

extern bool winsockStarted;
extern bool eth488Open;
// Set when a fault closed one of the connection's channels. Operations on
// the lost channel fail as on any closed channel; the next initEth488 (and
// so the next create_link) closes what is left and opens afresh.
extern bool connectionBroken;
// GPIB interface name that device names are built from, and whether to.
inline constexpr int kIfNameSize = 128;
extern char gpibIfName[kIfNameSize];
extern bool useIfName;
// The library's own link to the bare interface, -1 when none.
extern int32_t ifLink;
// The accepted interrupt channel, shared with the listener thread.
extern std::atomic<int32_t> intrSock;

// The channel variables of the gateway connection (rpcSock, coreSock,
// abortSock, configSock) and the sockets the library itself opened into
// them. Only those are closed by the library and carry the reply bound as
// a receive bound; a socket a caller put there is the caller's own.

// Opens a TCP channel to host:port into `channel` (closing whatever the
// library had open there); -1 and nothing open when the host text is
// empty, does not resolve, or the connection fails.
int32_t openChannel(int32_t &channel, const char *host, uint16_t port);
// Closes the channel if the library opened it (shutting down the sending
// direction, or both), and sets it to -1.
void closeChannel(int32_t &channel, bool bothDirections);
// True when `sock` is a channel the library opened and still holds.
bool isOwnChannel(int32_t sock);
// Applies the reply bound to every channel the library holds.
void applyReplyBound();

// What broke an exchange on a socket.
enum class ChannelFault {
  Lost,       // the peer closed or reset it, or it failed
  OutOfStep,  // a reply time-out, or a reply that answers no call of ours
};
// After a fault on `sock`: the library's channel that holds it is closed,
// set to -1, and the connection is marked broken. A socket of the caller's
// own is shut down after an OutOfStep fault, so that a late or stray reply
// can never be read as the next answer, and left alone otherwise.
void channelFailed(int32_t sock, ChannelFault fault);

}  // namespace lanrpc
