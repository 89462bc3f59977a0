// The gateway connection's channel variables, which of them the library
// opened itself, and what a fault does to them.
#include <initializer_list>
#include <iterator>

#include "lanrpc.h"
#include "platform/socket_layer.h"
#include "rpc/state.h"

extern "C" {
LANRPC_API int32_t rpcSock = -1;
LANRPC_API int32_t coreSock = -1;
LANRPC_API int32_t abortSock = -1;
LANRPC_API int32_t configSock = -1;
}

namespace lanrpc {

bool connectionBroken = false;

namespace {

int32_t *const kChannels[] = {&rpcSock, &coreSock, &abortSock, &configSock};
// The socket the library opened into each channel variable, -1 when none.
int32_t opened[std::size(kChannels)] = {-1, -1, -1, -1};

int32_t *openedSlot(const int32_t &channel) {
  for (size_t i = 0; i < std::size(kChannels); ++i)
    if (kChannels[i] == &channel) return &opened[i];
  return nullptr;
}

}  // namespace

bool isOwnChannel(int32_t sock) {
  if (sock < 0) return false;
  for (size_t i = 0; i < std::size(kChannels); ++i)
    if (*kChannels[i] == sock && opened[i] == sock) return true;
  return false;
}

int32_t openChannel(int32_t &channel, const char *host, uint16_t port) {
  closeChannel(channel, true);
  uint32_t address = 0;
  if (!platform::resolveHost(host, address)) {
    platform::noteUnresolvedHost();
    return -1;
  }
  const int32_t sock = platform::openTcpChannel(address, port);
  if (sock == -1) return -1;
  platform::setReceiveBound(sock, replyTimeoutMs);
  channel = sock;
  if (int32_t *slot = openedSlot(channel)) *slot = sock;
  return sock;
}

void closeChannel(int32_t &channel, bool bothDirections) {
  int32_t *slot = openedSlot(channel);
  if (channel != -1 && slot != nullptr && *slot == channel) platform::closeSocket(channel, bothDirections);
  if (slot != nullptr) *slot = -1;
  channel = -1;
}

void applyReplyBound() {
  for (int32_t *channel : kChannels)
    if (isOwnChannel(*channel)) platform::setReceiveBound(*channel, replyTimeoutMs);
}

void channelFailed(int32_t sock, ChannelFault fault) {
  if (sock < 0) return;
  for (int32_t *channel : kChannels) {
    if (*channel == sock && isOwnChannel(sock)) {
      closeChannel(*channel, true);
      if (eth488Open) connectionBroken = true;
      return;
    }
  }
  if (fault == ChannelFault::OutOfStep) platform::shutdownSocket(sock);
}

}  // namespace lanrpc
