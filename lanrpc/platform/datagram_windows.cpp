// UDP datagrams of the broadcast search on Winsock 2. Winsock chooses one
// interface for 255.255.255.255, so a query standing for a local address
// goes to the broadcast address of that address's network: it leaves
// through the interface that holds it, from it.
#include "platform/datagram.h"
#include "platform/socket_layer.h"
#include "platform/sockets_windows.h"

namespace lanrpc::platform {

int32_t openBroadcastSocket(const char *bindInterface) {
  const int32_t sock = newSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (sock == -1) return -1;
  const BOOL on = TRUE;
  u_long nonBlocking = 1;
  bool ready = setsockopt(handleOf(sock), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char *>(&on), sizeof on) == 0 &&
               ioctlsocket(handleOf(sock), FIONBIO, &nonBlocking) == 0;
  if (ready && (bindInterface == nullptr || bindInterface[0] == '\0')) {
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    ready = bind(handleOf(sock), reinterpret_cast<sockaddr *>(&any), sizeof any) == 0;
  } else if (ready) {
    ready = bindToInterface(sock, bindInterface);
  }
  if (!ready) {
    closeKeepingError(sock);
    return -1;
  }
  return sock;
}

bool broadcastFrom(int32_t sock, const uint8_t *data, size_t count, const LocalAddress &from, uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = from.broadcast != 0 ? from.broadcast : htonl(INADDR_BROADCAST);
  int sent;
  do {
    sent = sendto(handleOf(sock), reinterpret_cast<const char *>(data), static_cast<int>(count), 0,
                  reinterpret_cast<sockaddr *>(&target), sizeof target);
  } while (sent == SOCKET_ERROR && WSAGetLastError() == WSAEINTR);
  return sent == static_cast<int>(count);
}

bool receiveWaiting(int32_t sock, uint8_t *into, size_t room, size_t &count, uint32_t &sender) {
  sockaddr_in from{};
  int fromLength = sizeof from;
  for (;;) {
    const int received = recvfrom(handleOf(sock), reinterpret_cast<char *>(into), static_cast<int>(room), 0,
                                  reinterpret_cast<sockaddr *>(&from), &fromLength);
    if (received == SOCKET_ERROR) {
      const int error = WSAGetLastError();
      if (error == WSAEINTR) continue;
      // A datagram longer than the room: Winsock keeps its first `room`
      // bytes and tells it was longer, without its full length.
      if (error == WSAEMSGSIZE && from.sin_family == AF_INET) {
        count = room + 1;
        sender = from.sin_addr.s_addr;
        return true;
      }
      // An earlier send answered by an ICMP "port unreachable" shows as a
      // reset on the next receive: no datagram, look again.
      if (error == WSAECONNRESET) continue;
      return false;
    }
    if (from.sin_family != AF_INET) return false;
    count = static_cast<size_t>(received);
    sender = from.sin_addr.s_addr;
    return true;
  }
}

void closeDatagramSocket(int32_t sock) {
  if (sock >= 0) closesocket(handleOf(sock));
}

}  // namespace lanrpc::platform
