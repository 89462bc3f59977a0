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

bool winsockStarted = false;
bool eth488Open = false;
char gpibIfName[kIfNameSize] = "";
bool useIfName = false;
int32_t ifLink = -1;
std::atomic<int32_t> intrSock{-1};

namespace {

constexpr char kDefaultIfName[] = "gpib0";

bool startSocketLayer() {
  if (winsockStarted) return true;
  if (platform::startup() != 0) return false;
  winsockStarted = true;
  return true;
}

// Asks the portmapper for the TCP port of `program`; a failed exchange, or
// a reply without its port word, closes the portmapper channel. The port,
// or -1 on failure.
int32_t lookUpPort(RpcCall &call, uint32_t program, uint32_t version) {
  call.begin(kPortmapProgram, kPortmapVersion, kPortmapGetPort, 16)
      .word(program)
      .word(version)
      .word(kProtocolTcp)
      .word(0);
  if (call.exchange(rpcSock) != 0 || !call.resultsHold(1)) {
    closeChannel(rpcSock, true);
    return -1;
  }
  return static_cast<int32_t>(call.results().word() & 0xFFFFu);
}

void getCorePort(const char *host, RpcCall &call) {
  if (coreSock != -1) return;
  const int32_t port = lookUpPort(call, kCoreProgram, kInstrumentVersion);
  if (port > 0) openChannel(coreSock, host, static_cast<uint16_t>(port));
}

void getConfigPort(const char *host, RpcCall &call) {
  if (configSock != -1) return;
  useIfName = false;
  std::strcpy(gpibIfName, kDefaultIfName);
  const int32_t port = lookUpPort(call, kConfigProgram, kConfigVersion);
  if (port < 0) return;
  if (port > 0) openChannel(configSock, host, static_cast<uint16_t>(port));
  if (readInterfaceName(gpibIfName, kIfNameSize - 1) != 0) {
    std::strcpy(gpibIfName, kDefaultIfName);
    return;
  }
  useIfName = true;
  if (create_link(host, 32, 0, 0, &ifLink) != 0) useIfName = false;
}

// Closes every channel of the connection and forgets its links; the
// portmapper channel without lingering.
void closeConnection() {
  if (rpcSock != -1 && isOwnChannel(rpcSock)) {
    platform::setBlocking(rpcSock, true);
    platform::setLinger(rpcSock, false, 0);
  }
  closeChannel(rpcSock, true);
  for (int32_t *channel : {&coreSock, &abortSock, &configSock}) closeChannel(*channel, false);
  closeInterruptChannel();
  ifLink = -1;
  eth488Open = false;
  connectionBroken = false;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL initRPC(const char *host, uint8_t *, uint8_t *) {
  if (rpcSock != -1) return 1;
  if (openChannel(rpcSock, host, kPortmapPort) == -1) {
    const int error = platform::lastError();
    return error != 0 ? error : -1;
  }
  platform::setLinger(rpcSock, true, 1);
  return 0;
}

LANRPC_API int32_t LANRPC_CALL initAbort(const char *host, int32_t port) {
  if (abortSock == -1) openChannel(abortSock, host, static_cast<uint16_t>(port & 0xFFFF));
  return abortSock != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initConfig(const char *host) {
  if (!startSocketLayer()) return 0;
  // Whatever the channel held is closed before it is replaced.
  return openChannel(configSock, host, kConfigFixedPort) != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initEth488(const char *host) {
  // A connection that lost a channel to a fault is replaced whole.
  if (eth488Open && connectionBroken) closeConnection();
  if (eth488Open) return 1;
  if (host == nullptr) return 0;
  if (!startSocketLayer()) return 0;
  RpcCall call;

  initRPC(host, call.callBuffer(), call.replyBuffer());
  if (rpcSock != -1) getCorePort(host, call);
  if (rpcSock != -1) getConfigPort(host, call);
  if (rpcSock == -1 || coreSock == -1) {
    // Nothing of a connection that did not open stays open.
    closeConnection();
    return 0;
  }
  eth488Open = true;
  return configSock == -1 ? 2 : 1;
}

LANRPC_API int32_t LANRPC_CALL disconnectEth488(void) {
  if (ifLink != -1) destroy_link(ifLink);
  closeConnection();
  const int32_t result = platform::cleanup();
  winsockStarted = false;
  return result;
}

}  // extern "C"
