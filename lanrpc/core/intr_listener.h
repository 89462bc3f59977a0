// The interrupt channel's listener: the library's one thread of its own.
// It reads each service request the unit sends on the accepted channel and
// hands the request's handle to the client's callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "lanrpc.h"
#include "rpc/state.h"

namespace lanrpc {

// Every function here works on the current session.

// Starts the listener on `sock`, which is already stored in intrSock.
// False if no thread could be started (nothing is closed then).
bool startListener(int32_t sock);

// Waits for a listener that has ended on its own (the unit closed the
// channel), so that a new one can be started.
void reapListener();

// Enables (handleLength 1 to 40) or disables (0) service requests on a
// link; the handler hears of them. The result of device_enable_srq.
int32_t enableServiceRequests(int32_t lid, const char *handle, int32_t handleLength, const SrqHandler &handler);

// Ends the interrupt channel from the client's side: takes the socket out
// of intrSock, wakes the listener, waits for it to end and closes the
// socket. Does nothing when there is no channel and no listener.
void closeInterruptChannel();

}  // namespace lanrpc
