// The second family's GPIB bus commands and listener search.
#include <cstring>

#include "sessions/family_call.h"

using namespace lanrpc;

extern "C" {

// Each export checks its pointer and range arguments first and returns LANRPC_E_ARGUMENT without
// touching the session. Only then does the operation run inside onSession with Reporting::Core.
LANRPC_API int32_t LANRPC_CALL lanrpc_bus_status(lanrpc_session *s, int32_t lid, int32_t selector, int32_t *value) {
  if (value == nullptr) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] { return queryBusStatus(lid, selector, value); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_send_ifc(lanrpc_session *s, int32_t lid) {
  return onSession(s, Reporting::Core, [&] { return sendIFC(lid); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_send_command(lanrpc_session *s, int32_t lid, const char *bytes) {
  // One to 128 command bytes; anything else is refused before it is sent.
  if (bytes == nullptr || bytes[0] == 0 || strnlen(bytes, 129) > 128) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] { return sendCmd(lid, bytes); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_atn(lanrpc_session *s, int32_t lid, int32_t flag) {
  return onSession(s, Reporting::Core, [&] { return setATN(lid, flag); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_ren(lanrpc_session *s, int32_t lid, int32_t flag) {
  return onSession(s, Reporting::Core, [&] { return setREN(lid, flag); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_bus_address(lanrpc_session *s, int32_t lid, int32_t *address) {
  if (address == nullptr) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] { return busAddress(lid, address); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_bus_address(lanrpc_session *s, int32_t lid, int32_t address) {
  // Addresses 0 to 30 are accepted; anything else is refused before onSession.
  if (address < 0 || address > 30) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] { return setBusAddress(lid, address); });
}

LANRPC_API int32_t LANRPC_CALL lanrpc_find_listeners(lanrpc_session *s, int32_t lid, const int16_t *addresses,
                                                     int16_t *results, int32_t maxResults, int32_t *found) {
  if (addresses == nullptr || results == nullptr || maxResults < 0) return LANRPC_E_ARGUMENT;
  // The caller's address list must end with -1, because this loop reads until it finds one. Every
  // entry before it must lie in 0 to 30.
  for (const int16_t *entry = addresses; *entry != -1; ++entry)
    if (*entry < 0 || *entry > 30) return LANRPC_E_ARGUMENT;
  const int32_t result =
      onSession(s, Reporting::Core, [&] { return findListeners(lid, addresses, results, maxResults); });
  // found is optional; a null pointer just skips the count.
  if (found != nullptr) {
    // Entries are counted only from a search that ran to its end.
    int32_t count = 0;
    while (result == LANRPC_OK && count < maxResults && results[count] != -1) ++count;
    *found = count;
  }
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_device_present(lanrpc_session *s, int32_t lid, int32_t primary,
                                                     int32_t secondary, int32_t *present) {
  // Both the primary and the secondary address must lie in 0 to 30. lanrpc_link accepts primaries
  // up to 33.
  if (present == nullptr || primary < 0 || primary > 30 || secondary < 0 || secondary > 30) return LANRPC_E_ARGUMENT;
  return onSession(s, Reporting::Core, [&] { return devPresent(lid, present, primary, secondary); });
}

}  // extern "C"
