// The gateway connection: portmapper, core, abort, configuration and
// interrupt channels, opened together and closed together.
#include <cstring>
#include <initializer_list>

#include "lanrpc.h"
#include "config/text_settings.h"
#include "core/intr_listener.h"
#include "platform/socket_layer.h"
#include "rpc/constants.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"

namespace lanrpc {
namespace {

constexpr char kDefaultIfName[] = "gpib0";

bool startSocketLayer(Session &session) {
  if (session.winsockStarted) return true;
  if (platform::startup() != 0) return false;
  session.winsockStarted = true;
  return true;
}

// Asks the portmapper for the TCP port of `program`; a failed exchange, or
// a reply without its port word, closes the portmapper channel. The port,
// or -1 on failure.
int32_t lookUpPort(Session &session, RpcCall &call, uint32_t program, uint32_t version) {
  call.begin(kPortmapProgram, kPortmapVersion, kPortmapGetPort, 16)
      .word(program)
      .word(version)
      .word(kProtocolTcp)
      .word(0);
  if (call.exchange(session.rpc()) != 0 || !call.resultsHold(1)) {
    closeChannel(session.rpc(), true);
    return -1;
  }
  return static_cast<int32_t>(call.results().word() & 0xFFFFu);
}

void getCorePort(Session &session, const char *host, RpcCall &call) {
  if (session.core() != -1) return;
  const int32_t port = lookUpPort(session, call, kCoreProgram, kInstrumentVersion);
  if (port > 0) openChannel(session.core(), host, static_cast<uint16_t>(port));
}

void getConfigPort(Session &session, const char *host, RpcCall &call) {
  if (session.config() != -1) return;
  session.useIfName = false;
  std::strcpy(session.gpibIfName, kDefaultIfName);
  const int32_t port = lookUpPort(session, call, kConfigProgram, kConfigVersion);
  if (port < 0) return;
  if (port > 0) openChannel(session.config(), host, static_cast<uint16_t>(port));
  if (readInterfaceName(session.gpibIfName, kIfNameSize - 1) != 0) {
    std::strcpy(session.gpibIfName, kDefaultIfName);
    return;
  }
  session.useIfName = true;
  if (create_link(host, 32, 0, 0, &session.ifLink) != 0) session.useIfName = false;
}

// Closes every channel of the connection and forgets its links; the
// portmapper channel without lingering.
void closeConnection(Session &session) {
  if (session.rpc() != -1 && isOwnChannel(session.rpc())) {
    platform::setBlocking(session.rpc(), true);
    platform::setLinger(session.rpc(), false, 0);
  }
  closeChannel(session.rpc(), true);
  for (int32_t *channel : {&session.core(), &session.abort(), &session.config()}) closeChannel(*channel, false);
  closeInterruptChannel();
  session.ifLink = -1;
  session.eth488Open = false;
  session.connectionBroken = false;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL initRPC(const char *host, uint8_t *, uint8_t *) {
  Session &session = current();
  if (session.rpc() != -1) return 1;
  if (openChannel(session.rpc(), host, kPortmapPort) == -1) {
    const int error = platform::lastError();
    return error != 0 ? error : -1;
  }
  platform::setLinger(session.rpc(), true, 1);
  return 0;
}

LANRPC_API int32_t LANRPC_CALL initAbort(const char *host, int32_t port) {
  Session &session = current();
  if (session.abort() == -1) openChannel(session.abort(), host, static_cast<uint16_t>(port & 0xFFFF));
  return session.abort() != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initConfig(const char *host) {
  Session &session = current();
  if (!startSocketLayer(session)) return 0;
  // Whatever the channel held is closed before it is replaced.
  return openChannel(session.config(), host, kConfigFixedPort) != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initEth488(const char *host) {
  Session &session = current();
  // A connection that lost a channel to a fault is replaced whole.
  if (session.eth488Open && session.connectionBroken) closeConnection(session);
  if (session.eth488Open) return 1;
  if (host == nullptr) return 0;
  if (!startSocketLayer(session)) return 0;
  RpcCall call;

  initRPC(host, call.callBuffer(), call.replyBuffer());
  if (session.rpc() != -1) getCorePort(session, host, call);
  if (session.rpc() != -1) getConfigPort(session, host, call);
  if (session.rpc() == -1 || session.core() == -1) {
    // Nothing of a connection that did not open stays open.
    closeConnection(session);
    return 0;
  }
  session.eth488Open = true;
  return session.config() == -1 ? 2 : 1;
}

LANRPC_API int32_t LANRPC_CALL disconnectEth488(void) {
  Session &session = current();
  if (session.ifLink != -1) destroy_link(session.ifLink);
  closeConnection(session);
  const int32_t result = platform::cleanup();
  session.winsockStarted = false;
  return result;
}

}  // extern "C"
