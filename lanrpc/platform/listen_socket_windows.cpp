// The listening socket of the interrupt channel and the host's own
// addresses, on Winsock 2.
#include "platform/listen_socket.h"
#include "platform/name_lookup.h"
#include "platform/sockets_windows.h"

#include <cstring>

namespace lanrpc::platform {
namespace {
// Room for the host's own name, as the unit's clients have always looked it up.
constexpr size_t kHostNameRoom = 100;
}  // namespace

ListenResult openListener(int32_t &sock, uint16_t &port, const char *bindInterface) {
  const int32_t fd = newSocket(SOCK_STREAM, IPPROTO_TCP);
  if (fd == -1) return ListenResult::NoSocket;
  // Bound to the interface's address, or to any address and a free port.
  const bool onInterface = bindInterface != nullptr && bindInterface[0] != '\0';
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = 0;
  const bool bound = onInterface ? bindToInterface(fd, bindInterface)
                                 : bind(handleOf(fd), reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
  int length = sizeof local;
  if (!bound || getsockname(handleOf(fd), reinterpret_cast<sockaddr *>(&local), &length) != 0 ||
      listen(handleOf(fd), 1) != 0) {
    closeKeepingError(fd);
    return ListenResult::NotBound;
  }
  sock = fd;
  port = ntohs(local.sin_port);
  return ListenResult::Ok;
}

int32_t acceptWithin(int32_t listener, int32_t waitMs) {
  const int64_t deadline = nowMs() + waitMs;
  for (;;) {
    const int64_t left = deadline - nowMs();
    if (left <= 0) return -1;
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(handleOf(listener), &ready);
    timeval bound{};
    bound.tv_sec = static_cast<long>(left / 1000);
    bound.tv_usec = static_cast<long>((left % 1000) * 1000);
    const int count = select(0, &ready, nullptr, nullptr, &bound);
    if (count == SOCKET_ERROR && WSAGetLastError() == WSAEINTR) continue;
    if (count == SOCKET_ERROR) return -1;
    if (count == 0) continue;
    const SOCKET accepted = accept(handleOf(listener), nullptr, nullptr);
    if (accepted != INVALID_SOCKET) {
      // The listener is blocking, and so is what it accepts; the accepted
      // socket is not inherited by child processes either.
      SetHandleInformation(reinterpret_cast<HANDLE>(accepted), HANDLE_FLAG_INHERIT, 0);
      return idOf(accepted);
    }
    // A connection that was reset before it could be taken: wait on.
    const int error = WSAGetLastError();
    if (error == WSAEINTR || error == WSAECONNRESET || error == WSAEWOULDBLOCK) continue;
    return -1;
  }
}

bool localAddressOf(int32_t sock, uint32_t &address) {
  if (sock < 0) return false;
  sockaddr_storage local{};
  int length = sizeof local;
  if (getsockname(handleOf(sock), reinterpret_cast<sockaddr *>(&local), &length) != 0 || local.ss_family != AF_INET ||
      length < static_cast<int>(sizeof(sockaddr_in)))
    return false;
  sockaddr_in own;
  std::memcpy(&own, &local, sizeof own);
  if (own.sin_addr.s_addr == htonl(INADDR_ANY)) return false;
  address = own.sin_addr.s_addr;
  return true;
}

size_t ownAddresses(uint32_t *addresses, size_t room) {
  if (!socketsReady()) return 0;
  char name[kHostNameRoom + 1] = {};
  if (gethostname(name, kHostNameRoom) != 0 || name[0] == '\0') return 0;
  return lookUpIPv4(name, addresses, room);
}

void closeOnly(int32_t sock) {
  if (sock >= 0) closesocket(handleOf(sock));
}

}  // namespace lanrpc::platform
