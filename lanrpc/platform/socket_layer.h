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

// IPv4 address of a dotted-decimal text or, failing that, of the first
// address a name lookup gives; 0 when neither works. Network byte order.
uint32_t resolveHost(const char *host);

// TCP connection to address:port (network-order address, host-order
// port) made within connectMs milliseconds; the socket is blocking
// afterwards. -1 on failure, with errno describing why.
int32_t openTcpChannel(uint32_t address, uint16_t port, int connectMs = 5000);

// Outcome of one send or receive step.
enum class Io { Done, WouldBlock, Closed, Error, TimedOut };

// One send of up to `count` bytes (MSG_NOSIGNAL, EINTR retried).
Io sendSome(int32_t sock, const uint8_t *data, size_t count, size_t &sent);
// Waits until `sock` is readable or `deadlineMs` (monotonic) passes, then
// one receive of up to `count` bytes (EINTR retried).
Io recvSome(int32_t sock, uint8_t *data, size_t count, size_t &received, int64_t deadlineMs);
// One receive of up to `count` bytes, waiting as long as a blocking socket
// makes it wait (EINTR retried).
Io recvWaiting(int32_t sock, uint8_t *data, size_t count, size_t &received);

// Monotonic milliseconds.
int64_t nowMs();
// Gives the processor to other threads once.
void yieldProcessor();

void setBlocking(int32_t sock, bool blocking);
void setLinger(int32_t sock, bool on, int seconds);
// Shuts down the sending direction (or both) and closes the socket.
void closeSocket(int32_t sock, bool bothDirections);
// Shuts down both directions without closing: later use fails, the
// descriptor stays the owner's.
void shutdownSocket(int32_t sock);
int lastError();

}  // namespace lanrpc::platform
