// The host's own IPv4 addresses, as discovery sends its queries from them.
#pragma once

#include <cstdint>
#include <vector>

namespace lanrpc::platform {

struct LocalAddress {
  uint32_t address;    // network byte order
  unsigned interface;  // index of the interface that holds it
  // The broadcast address of its network (network byte order), where the
  // platform sends a search to it rather than through the interface;
  // 0 otherwise.
  uint32_t broadcast = 0;
};

// Every IPv4 address of an interface that is up and not a loopback, in the
// order the system lists them. False when the list cannot be read.
bool localIPv4Addresses(std::vector<LocalAddress> &addresses);

// The index of the network interface `name`, 0 when there is none.
unsigned interfaceIndex(const char *name);

}  // namespace lanrpc::platform
