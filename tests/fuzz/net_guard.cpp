/*
 * Replaces socket and getaddrinfo through the linker's --wrap: a socket is created only for
 * AF_UNIX, every other request fails with EACCES and is counted, and every name lookup fails.
 * checkNetworkGuard uses that counter to prove the wrapping is linked in.
 */
#include "net_guard.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/socket_layer.h"

// The linker resolves this to the system's own socket.
extern "C" int __real_socket(int domain, int type, int protocol);

namespace {
std::atomic<unsigned> refused{0};
}

extern "C" int __wrap_socket(int domain, int type, int protocol) {
  if (domain == AF_UNIX) return __real_socket(domain, type, protocol);
  refused.fetch_add(1);
  errno = EACCES;
  return -1;
}

extern "C" int __wrap_getaddrinfo(const char *, const char *, const addrinfo *, addrinfo **result) {
  // The result is cleared first, so callers never see an unset list.
  if (result != nullptr) *result = nullptr;
  return EAI_FAIL;
}

namespace fuzz {

unsigned refusedSockets() { return refused.load(); }

void checkNetworkGuard() {
  const unsigned before = refusedSockets();
  bool unusable = false;
  // Were the guard missing, this would only try the loopback's discard port.
  const int32_t sock = lanrpc::platform::openTcpChannel(htonl(INADDR_LOOPBACK), 9, 10, "", unusable);
  // The check passes only when the open failed and exactly one refusal was counted during it.
  if (sock != -1 || refusedSockets() != before + 1) {
    std::fputs("the network guard is not in place: the fuzz targets must be linked with --wrap=socket\n", stderr);
    std::abort();
  }
}

}  // namespace fuzz
