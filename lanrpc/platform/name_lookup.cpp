/*
 * Turns a host text into IPv4 addresses. A dotted-decimal literal is parsed directly without any
 * lookup; anything else goes to getaddrinfo, restricted to IPv4.
 */
#include "platform/name_lookup.h"

#include <cstring>

#if defined(_WIN32)
#include "platform/sockets_windows.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace lanrpc::platform {

size_t lookUpIPv4(const char *name, uint32_t *addresses, size_t room) {
  // With room 0 nothing is ever written to `addresses`.
  if (name == nullptr || name[0] == '\0' || room == 0) return 0;
  in_addr parsed{};
  if (inet_pton(AF_INET, name, &parsed) == 1) {
    addresses[0] = parsed.s_addr;
    return 1;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Asking for one socket type keeps getaddrinfo from listing each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return 0;
  size_t count = 0;
  for (const addrinfo *entry = found; entry != nullptr && count < room; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in address;
    std::memcpy(&address, entry->ai_addr, sizeof address);
    addresses[count++] = address.sin_addr.s_addr;
  }
  freeaddrinfo(found);
  return count;
}

}  // namespace lanrpc::platform
