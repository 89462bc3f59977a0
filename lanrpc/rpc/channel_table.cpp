// The gateway connection's channel variables, which of them the library
// opened itself, and what a fault does to them.
#include "lanrpc.h"
#include "platform/socket_layer.h"
#include "rpc/state.h"

extern "C" {
// Exported so callers can read or set them; the default session uses these four as its channels,
// and -1 marks a closed one.
LANRPC_API int32_t rpcSock = -1;
LANRPC_API int32_t coreSock = -1;
LANRPC_API int32_t abortSock = -1;
LANRPC_API int32_t configSock = -1;
}

namespace lanrpc {

namespace {

// The index of the session's channel variable `channel`, or -1.
int channelIndex(Session &session, const int32_t &channel) {
  // Compares addresses, not values: a copy holding the same socket gets -1.
  for (int i = 0; i < kChannelCount; ++i)
    if (&session.channel(i) == &channel) return i;
  return -1;
}

}  // namespace

bool isOwnChannel(int32_t sock) {
  if (sock < 0) return false;
  Session &session = current();
  // A socket counts as the library's only when a channel variable holds it and the same slot of
  // opened records it, so a socket a caller stored in the variable is never closed here.
  for (int i = 0; i < kChannelCount; ++i)
    if (session.channel(i) == sock && session.opened[i] == sock) return true;
  return false;
}

int32_t openChannel(int32_t &channel, const char *host, uint16_t port) {
  // Anything the variable held is released first; on any failure below it stays -1.
  closeChannel(channel, true);
  Session &session = current();
  uint32_t address = 0;
  if (!platform::resolveHost(host, address)) {
    platform::noteUnresolvedHost();
    session.last.openFailure = LANRPC_E_HOST;
    return -1;
  }
  bool interfaceUnusable = false;
  const int32_t sock = platform::openTcpChannel(address, port, session.connectTimeoutMs,
                                                session.bindInterface.c_str(), interfaceUnusable);
  if (sock == -1) {
    session.last.openFailure = interfaceUnusable ? LANRPC_E_INTERFACE : LANRPC_E_CONNECT;
    return -1;
  }
  platform::setReceiveBound(sock, session.replyTimeoutMs);
  channel = sock;
  // Ownership is recorded only for one of the session's own variables.
  if (const int index = channelIndex(session, channel); index >= 0) session.opened[index] = sock;
  return sock;
}

void closeChannel(int32_t &channel, bool bothDirections) {
  Session &session = current();
  const int index = channelIndex(session, channel);
  if (channel != -1 && index >= 0 && session.opened[index] == channel) platform::closeSocket(channel, bothDirections);
  if (index >= 0) session.opened[index] = -1;
  channel = -1;
}

void applyReplyBound() {
  Session &session = current();
  for (int i = 0; i < kChannelCount; ++i)
    if (isOwnChannel(session.channel(i))) platform::setReceiveBound(session.channel(i), session.replyTimeoutMs);
}

void channelFailed(int32_t sock, ChannelFault fault) {
  if (sock < 0) return;
  Session &session = current();
  // An own channel is closed and, with the connection open, marked broken so the next initEth488
  // replaces it whole; any other socket stays open, only shut down when out of step.
  for (int i = 0; i < kChannelCount; ++i) {
    if (session.channel(i) == sock && isOwnChannel(sock)) {
      closeChannel(session.channel(i), true);
      if (session.eth488Open) session.connectionBroken = true;
      return;
    }
  }
  if (fault == ChannelFault::OutOfStep) platform::shutdownSocket(sock);
}

}  // namespace lanrpc
