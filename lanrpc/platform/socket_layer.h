// The small operating-system layer under the RPC code: start-up and
// clean-up bookkeeping, the bounded TCP connect, and byte transfers that
// retry interrupted calls and never raise SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc::platform {

// Mirrors a socket layer that must be started before use: startup() counts
// a start (0 on success), cleanup() undoes one and fails (-1) when nothing
// was started.
int32_t startup();
int32_t cleanup();

// IPv4 address (network byte order) of a dotted-decimal text or, failing
// that, of the first address a name lookup gives. False for a null or empty
// text, a name that does not resolve and the unspecified address 0.0.0.0
// (each of which would otherwise reach this machine itself).
bool resolveHost(const char *host, uint32_t &address);

// TCP connection to address:port (network-order address, host-order
// port) made within connectMs milliseconds; the socket is blocking
// afterwards. With a non-empty `bindInterface` the socket is bound to that
// network interface first (`interfaceUnusable` tells when that failed).
// -1 on failure, with errno describing why.
int32_t openTcpChannel(uint32_t address, uint16_t port, int connectMs, const char *bindInterface,
                       bool &interfaceUnusable);
// Binds `sock` to the network interface `name` (nothing for an empty one);
// false when that fails.
bool bindToInterface(int32_t sock, const char *name);

// Outcome of one send or receive step.
enum class Io { Done, WouldBlock, Closed, Error, TimedOut };

// Sends all `count` bytes before `deadlineMs` (monotonic): a peer that
// stops reading gives TimedOut, never an endless wait. `sent` tells how
// many went out. MSG_NOSIGNAL; EINTR retried.
Io sendWithin(int32_t sock, const uint8_t *data, size_t count, size_t &sent, int64_t deadlineMs);
// Waits until `sock` is readable or `deadlineMs` (monotonic) passes, then
// one receive of up to `count` bytes (EINTR retried).
Io recvSome(int32_t sock, uint8_t *data, size_t count, size_t &received, int64_t deadlineMs);
// One receive of up to `count` bytes, waiting as long as a blocking socket
// makes it wait (EINTR retried).
Io recvWaiting(int32_t sock, uint8_t *data, size_t count, size_t &received);

// Monotonic milliseconds, and microseconds.
int64_t nowMs();
int64_t nowMicros();
// Gives the processor to other threads once.
void yieldProcessor();

void setBlocking(int32_t sock, bool blocking);
// Bounds each blocking receive on `sock` to `milliseconds` (a receive that
// waited that long gives WouldBlock).
void setReceiveBound(int32_t sock, int32_t milliseconds);
void setLinger(int32_t sock, bool on, int seconds);
// Shuts down the sending direction (or both) and closes the socket.
void closeSocket(int32_t sock, bool bothDirections);
// Shuts down both directions without closing: later use fails, the
// descriptor stays the owner's.
void shutdownSocket(int32_t sock);
int lastError();
// Makes lastError() tell that a host text gave no address to connect to.
void noteUnresolvedHost();

}  // namespace lanrpc::platform
