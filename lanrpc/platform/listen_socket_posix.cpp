/*
 * POSIX side of the interrupt channel's listening socket and of the host's own addresses.
 * openListener gives a listener on a port the system picks, and acceptWithin waits on it for one
 * connection. localAddressOf reads which local address a connected socket uses, and ownAddresses
 * resolves the host's name through lookUpIPv4.
 */
#include "platform/listen_socket.h"
#include "platform/name_lookup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace lanrpc::platform {
namespace {
// Room for the host's own name, as the unit's clients have always looked it up.
constexpr size_t kHostNameRoom = 100;
}

ListenResult openListener(int32_t &sock, uint16_t &port, const char *bindInterface) {
  const int32_t fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ListenResult::NoSocket;
  if (!bindToInterface(fd, bindInterface)) {
    close(fd);
    return ListenResult::NotBound;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  socklen_t length = sizeof local;
  if (bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return ListenResult::NotBound;
  }
  sock = fd;
  port = ntohs(local.sin_port);
  return ListenResult::Ok;
}

int32_t acceptWithin(int32_t listener, int32_t waitMs) {
  const int64_t deadline = nowMs() + waitMs;
  for (;;) {
    pollfd wait{listener, POLLIN, 0};
    const int64_t left = deadline - nowMs();
    // The time left is taken again on each pass, so retries after EINTR or a vanished connection
    // never stretch the wait past the deadline.
    if (left <= 0) return -1;
    const int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 1) return -1;
    // Without SOCK_NONBLOCK the accepted socket is blocking, and SOCK_CLOEXEC keeps it from being
    // inherited across exec.
    const int32_t fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return fd;
    // A connection that was reset before it could be taken: wait on.
    if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN) continue;
    return -1;
  }
}

bool localAddressOf(int32_t sock, uint32_t &address) {
  if (sock < 0) return false;
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  if (getsockname(sock, reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.ss_family != AF_INET ||
      length < sizeof(sockaddr_in))
    return false;
  sockaddr_in own;
  std::memcpy(&own, &local, sizeof own);
  // An unspecified address means the socket is not yet tied to one local address.
  if (own.sin_addr.s_addr == htonl(INADDR_ANY)) return false;
  address = own.sin_addr.s_addr;
  return true;
}

size_t ownAddresses(uint32_t *addresses, size_t room) {
  char name[kHostNameRoom + 1] = {};
  // gethostname gets one byte less than the zeroed buffer, so the name stays terminated even when
  // it is cut short.
  if (gethostname(name, kHostNameRoom) != 0 || name[0] == '\0') return 0;
  return lookUpIPv4(name, addresses, room);
}

void closeOnly(int32_t sock) {
  if (sock >= 0) close(sock);
}

}  // namespace lanrpc::platform
