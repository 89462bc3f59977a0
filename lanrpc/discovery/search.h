// The broadcast search for servers, shared by findLanrpcServer and the
// second family's lanrpc_discover.
#pragma once

#include <cstdint>

#include "discovery/server_list.h"

namespace lanrpc {

struct SearchPlan {
  // Only the addresses of this interface, the socket bound to it; null or
  // empty: every interface that is up and not a loopback.
  const char *interfaceName = nullptr;
  // 0: the search's own passes; else passes every 100 ms until this many
  // milliseconds have passed.
  int32_t waitMs = 0;
};

// Fills `servers` with the hosts that answered: their count, -1 when the
// search cannot start, -2 when the named interface does not exist.
int32_t searchServers(ServerList &servers, const SearchPlan &plan);

}  // namespace lanrpc
