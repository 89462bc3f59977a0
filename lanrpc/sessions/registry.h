// The sessions the second family has handed out. A handle is the address
// of its session; each call looks its handle up and holds the session for
// as long as it runs, so a session closed meanwhile (from any thread, or
// from one of its own callbacks) ends only once the last call is done, and
// a handle that was closed is refused instead of being used.
#pragma once

#include <memory>

#include "lanrpc.h"
#include "rpc/state.h"

namespace lanrpc {

// Hands out `session`; its handle.
lanrpc_session *registerSession(std::shared_ptr<Session> session);
// The session of a handle that is still open; empty otherwise.
std::shared_ptr<Session> findSession(lanrpc_session *handle);
// Takes a handle back: later calls with it are refused. The session, or
// empty when the handle was not open.
std::shared_ptr<Session> unregisterSession(lanrpc_session *handle);

}  // namespace lanrpc
