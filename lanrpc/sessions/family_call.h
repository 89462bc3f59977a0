// How every export of the second family runs: on its session, under the
// session's lock, calling the one implementation of the operation (the
// exports of the first family), and naming the outcome in the family's code
// space from what the session saw of the exchange.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lanrpc.h"
#include "rpc/state.h"
#include "sessions/registry.h"

namespace lanrpc {

// How an operation of the first family reports its outcome.
enum class Reporting {
  Core,    // 0, -1 (not open), transport codes 1-4, or the device's error
  Config,  // 0, -1 (exchange failed), 5 (refused), 6 (not open), 9 (no memory), or the unit's status
};

// The family's code for a transport failure the session saw.
int32_t transportCode(const LastExchange &last);
// The family's code for a first-family result of the given kind.
int32_t familyCode(const LastExchange &last, Reporting reporting, int32_t result);

// Runs `operation` (returning a first-family result) on the session and
// names its outcome. Null or closed handles give LANRPC_E_ARGUMENT, a
// session that is being closed LANRPC_E_CLOSING.
template <typename Operation>
int32_t onSession(lanrpc_session *handle, Reporting reporting, Operation &&operation) {
  const std::shared_ptr<Session> held = findSession(handle);
  if (!held) return LANRPC_E_ARGUMENT;
  Session &session = *held;
  LockedCall call(session);
  if (session.closing) return LANRPC_E_CLOSING;
  session.last.reset();
  const int32_t result = operation();
  return familyCode(session.last, reporting, result);
}

}  // namespace lanrpc
