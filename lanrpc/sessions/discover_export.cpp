// The second family's broadcast search: one interface or all, a wait of
// the caller's, the addresses into the caller's array.
#include <cstring>

#include "discovery/search.h"
#include "sessions/family_call.h"

extern "C" LANRPC_API int32_t LANRPC_CALL lanrpc_discover(const char *interfaceName, int32_t waitMs,
                                                          char (*addresses)[16], int32_t room, int32_t *count) {
  using namespace lanrpc;
  if (count == nullptr || room < 0 || waitMs < 0 || (addresses == nullptr && room > 0)) return LANRPC_E_ARGUMENT;
  *count = 0;
  ServerList found;
  const int32_t result = searchServers(found, {.interfaceName = interfaceName, .waitMs = waitMs});
  if (result == -2) return LANRPC_E_INTERFACE;
  if (result < 0) return LANRPC_E_SOCKET;
  for (size_t i = 0; i < found.count() && i < static_cast<size_t>(room); ++i)
    std::memcpy(addresses[i], found.text(i), ServerList::kTextSize);
  *count = result;
  return LANRPC_OK;
}
