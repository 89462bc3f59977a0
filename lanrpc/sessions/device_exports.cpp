// The second family's links, device operations and service requests.
#include <cstring>

#include "core/device_io.h"
#include "core/intr_listener.h"
#include "sessions/family_call.h"

using namespace lanrpc;

namespace {

// Device calls that take the link id alone (exports: their convention).
int32_t linkCall(lanrpc_session *s, int32_t(LANRPC_CALL *operation)(int32_t), int32_t lid) {
  // Runs a first-family export on the named session. The pointer type carries LANRPC_CALL because
  // the exports use that calling convention.
  return onSession(s, Reporting::Core, [&] { return operation(lid); });
}

}  // namespace

extern "C" {

// The caller gives no host: the link is made to the host text stored in the session. current() is
// read inside the lambda, where the call runs on the session s.
LANRPC_API int32_t LANRPC_CALL lanrpc_link(lanrpc_session *s, int32_t primary, int32_t secondary,
                                           int32_t lockTimeoutMs, int32_t *lid) {
  // Primary is accepted up to 33 here, above the 30 the bus calls allow. Both bounds are checked
  // before anything is sent.
  if (lid == nullptr || primary < 0 || primary > 33 || secondary < 0 || secondary > 30) return LANRPC_E_ARGUMENT;
  // An open connection is reused, one a fault broke is opened afresh.
  return onSession(s, Reporting::Core,
                   [&] { return create_link(current().host.c_str(), primary, secondary, lockTimeoutMs, lid); });
}

// Unlink, trigger, clear, remote, local, unlock and abort take the link id alone, so they all
// share linkCall.
LANRPC_API int32_t LANRPC_CALL lanrpc_unlink(lanrpc_session *s, int32_t lid) { return linkCall(s, destroy_link, lid); }

LANRPC_API int32_t LANRPC_CALL lanrpc_write(lanrpc_session *s, int32_t lid, const void *data, int32_t length,
                                            int32_t flags, int32_t *written) {
  if (data == nullptr || length < 0) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core,
                   [&] { return deviceWrite(lid, flags, data, static_cast<size_t>(length), written); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_read(lanrpc_session *s, int32_t lid, void *buffer, int32_t room,
                                           int32_t flags, char term, int32_t *count, int32_t *reason) {
  if (buffer == nullptr || count == nullptr || room < 0) return LANRPC_E_ARGUMENT;
  // reason is optional. It is zeroed up front, so a call refused before the read ran still leaves
  // it at 0.
  if (reason != nullptr) *reason = 0;
  // The count is the read's own once it ran; a call refused before it
  // (a closed session) stored nothing.
  int32_t stored = room;
  // ran separates a read that never started from one that ran and failed. The first reports a
  // count of 0; the second keeps the count the read gave.
  bool ran = false;
  const int32_t result = onSession(s, Reporting::Core, [&] {
    ran = true;
    return deviceRead(lid, flags, static_cast<char *>(buffer), &stored, term, reason);
  });
  *count = ran ? stored : 0;
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_readstb(lanrpc_session *s, int32_t lid, int32_t *status) {
  if (status == nullptr) return LANRPC_E_ARGUMENT;
  // The status byte is read into a 16-bit local and copied out only on LANRPC_OK. On failure
  // *status keeps whatever the caller had there.
  int16_t byte = 0;
  const int32_t result = onSession(s, Reporting::Core, [&] { return device_readstb(lid, &byte); });
  if (result == LANRPC_OK) *status = byte;
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_trigger(lanrpc_session *s, int32_t lid) { return linkCall(s, device_trigger, lid); }
LANRPC_API int32_t LANRPC_CALL lanrpc_clear(lanrpc_session *s, int32_t lid) { return linkCall(s, device_clear, lid); }
LANRPC_API int32_t LANRPC_CALL lanrpc_remote(lanrpc_session *s, int32_t lid) { return linkCall(s, device_remote, lid); }
LANRPC_API int32_t LANRPC_CALL lanrpc_local(lanrpc_session *s, int32_t lid) { return linkCall(s, device_local, lid); }
LANRPC_API int32_t LANRPC_CALL lanrpc_unlock(lanrpc_session *s, int32_t lid) { return linkCall(s, device_unlock, lid); }
LANRPC_API int32_t LANRPC_CALL lanrpc_abort(lanrpc_session *s, int32_t lid) { return linkCall(s, device_abort, lid); }

LANRPC_API int32_t LANRPC_CALL lanrpc_lock(lanrpc_session *s, int32_t lid, int32_t flags, int32_t lockTimeoutMs) {
  return onSession(s, Reporting::Core, [&] { return device_lock(lid, flags, lockTimeoutMs); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_srq_enable(lanrpc_session *s, int32_t lid, const void *handle, int32_t length,
                                                 lanrpc_srq_handler handler, void *context) {
  const bool enable = handler != nullptr;
  // A non-null handler turns service requests on, and the handle must then be 1 to 40 bytes. A
  // null handler turns them off and passes length 0, so the handle may then be null.
  if (enable && (handle == nullptr || length < 1 || length > 40)) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] {
    Session &session = current();
    // The interrupt channel is created only when requests are enabled and the session has none
    // yet. A later enable reuses it, and disabling never creates one.
    if (enable && session.intrSock.load() == -1) {
      const int32_t made = create_intr_chan();
      if (made != 0) {
        // A result of 17 with no transport fault is noted as openFailure. familyCode checks
        // openFailure ahead of the raw result, so the caller gets LANRPC_E_INTERRUPT. Any other
        // failure is returned as made.
        if (session.last.transport == 0 && made == 17) session.last.openFailure = LANRPC_E_INTERRUPT;
        return made;
      }
    }
    // The handler and its context fill the context-taking slot of SrqHandler, leaving the plain
    // callback null.
    return enableServiceRequests(lid, static_cast<const char *>(handle), enable ? length : 0,
                                 {.withContext = handler, .context = context});
  });
}

}  // extern "C"
