/*
 * Lists the host's IPv4 addresses from getifaddrs, skipping entries without an IPv4 address,
 * interfaces that are down and loopbacks. Each entry keeps broadcast at 0, so sends go out through
 * the interface index instead.
 */
#include "platform/local_addresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

namespace lanrpc::platform {

bool localIPv4Addresses(std::vector<LocalAddress> &addresses) {
  addresses.clear();
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  for (const ifaddrs *entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_in address{};
    std::memcpy(&address, entry->ifa_addr, sizeof address);
    // if_nametoindex gives 0 when the name no longer maps to an interface.
    addresses.push_back({address.sin_addr.s_addr, if_nametoindex(entry->ifa_name)});
  }
  freeifaddrs(list);
  return true;
}

}  // namespace lanrpc::platform

namespace lanrpc::platform {

unsigned interfaceIndex(const char *name) { return name != nullptr && name[0] != '\0' ? if_nametoindex(name) : 0; }

}  // namespace lanrpc::platform
