// The interrupt channel's listener: the library's one thread of its own.
// It reads each service request the unit sends on the accepted channel and
// hands the request's handle to the client's callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "lanrpc.h"

namespace lanrpc {

// The client's service-request callback, or null; written by the client's
// thread, read by the listener.
extern std::atomic<lanrpc_srq_callback> srqCallback;

// Starts the listener on `sock`, which is already stored in intrSock.
// False if no thread could be started (nothing is closed then).
bool startListener(int32_t sock);

// Waits for a listener that has ended on its own (the unit closed the
// channel), so that a new one can be started.
void reapListener();

// Ends the interrupt channel from the client's side: takes the socket out
// of intrSock, wakes the listener, waits for it to end and closes the
// socket. Does nothing when there is no channel and no listener.
void closeInterruptChannel();

}  // namespace lanrpc
