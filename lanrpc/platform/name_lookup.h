// Name look-up, the same on every system once its sockets are ready.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc::platform {

// The IPv4 addresses (network order) a dotted-decimal text or a name gives,
// at most `room` of them, in the resolver's order; how many were stored.
size_t lookUpIPv4(const char *name, uint32_t *addresses, size_t room);

}  // namespace lanrpc::platform
