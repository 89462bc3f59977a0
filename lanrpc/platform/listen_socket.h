// The client side's own listening socket (the unit connects back to it for
// the interrupt channel), the host's own addresses, and the blocking
// receive the interrupt listener waits in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/socket_layer.h"

namespace lanrpc::platform {

// Outcome of opening the listening socket.
enum class ListenResult { Ok, NoSocket, NotBound };

// IPv4 TCP socket bound to any address and a port the system chooses,
// listening with a backlog of 1. `sock` and `port` (host order) are set
// on success; nothing is left open on failure.
// With a non-empty `bindInterface` the socket is bound to that interface.
ListenResult openListener(int32_t &sock, uint16_t &port, const char *bindInterface);

// Accepts one connection within `waitMs` milliseconds; -1 if none came.
// The accepted socket is blocking.
int32_t acceptWithin(int32_t listener, int32_t waitMs);

// The IPv4 address (network order) of `sock`'s own end: for a connected
// socket, the address its peer reaches this host at. False when the socket
// is not open, not IPv4 or not bound to one address.
bool localAddressOf(int32_t sock, uint32_t &address);

// The IPv4 addresses (network order) the host's own name resolves to, in
// the order the lookup gives them; at most `room` are stored. The count
// stored, 0 when the name is unknown or has no IPv4 address.
size_t ownAddresses(uint32_t *addresses, size_t room);

// Closes a socket nobody else uses any more, without a shutdown first.
void closeOnly(int32_t sock);

}  // namespace lanrpc::platform
