/*
 * Linux side of the broadcast search. openBroadcastSocket makes a non-blocking UDP socket that may
 * broadcast, broadcastFrom and receiveWaiting then use it, and closeDatagramSocket releases it.
 * Each send names its outgoing interface and source address in an IP_PKTINFO control message
 * instead of binding the socket to one address, so one socket can send a query for every local
 * address in turn.
 */
#include "platform/datagram.h"
#include "platform/socket_layer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lanrpc::platform {

int32_t openBroadcastSocket(const char *bindInterface) {
  const int32_t sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock < 0) return -1;
  const int on = 1;
  // Without SO_BROADCAST the system refuses sends to the broadcast address; an empty interface
  // name leaves the socket not tied to any device.
  if (setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 || !bindToInterface(sock, bindInterface)) {
    ::close(sock);
    return -1;
  }
  return sock;
}

bool broadcastFrom(int32_t sock, const uint8_t *data, size_t count, const LocalAddress &from, uint16_t port) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  target.sin_addr.s_addr = htonl(INADDR_BROADCAST);

  // The interface and source address travel with the datagram, so that
  // each query leaves through the network of the address it stands for.
  in_pktinfo info{};
  info.ipi_ifindex = static_cast<int>(from.interface);
  info.ipi_spec_dst.s_addr = from.address;
  // Sized by CMSG_SPACE and aligned for cmsghdr, so CMSG_FIRSTHDR finds room for one header with
  // the in_pktinfo after it.
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof info)] = {};
  iovec part{const_cast<uint8_t *>(data), count};
  msghdr message{};
  message.msg_name = &target;
  message.msg_namelen = sizeof target;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr *header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = IPPROTO_IP;
  header->cmsg_type = IP_PKTINFO;
  header->cmsg_len = CMSG_LEN(sizeof info);
  std::memcpy(CMSG_DATA(header), &info, sizeof info);

  ssize_t sent;
  do {
    sent = sendmsg(sock, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  // True only when the whole datagram went out.
  return sent == static_cast<ssize_t>(count);
}

bool receiveWaiting(int32_t sock, uint8_t *into, size_t room, size_t &count, uint32_t &sender) {
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  ssize_t received;
  do {
    // MSG_TRUNC makes the result the datagram's real length even when only `room` bytes were
    // copied, so a datagram that did not fit shows as count > room.
    received = recvfrom(sock, into, room, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &fromLength);
  } while (received < 0 && errno == EINTR);
  if (received < 0 || from.sin_family != AF_INET) return false;
  count = static_cast<size_t>(received);
  sender = from.sin_addr.s_addr;
  return true;
}

void closeDatagramSocket(int32_t sock) {
  if (sock >= 0) ::close(sock);
}

}  // namespace lanrpc::platform
