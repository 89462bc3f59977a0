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

extern "C" {
LANRPC_API int32_t rpcSock = -1;
LANRPC_API int32_t coreSock = -1;
LANRPC_API int32_t abortSock = -1;
LANRPC_API int32_t configSock = -1;
}

namespace lanrpc {

bool winsockStarted = false;
bool eth488Open = false;
char gpibIfName[kIfNameSize] = "";
bool useIfName = false;
int32_t ifLink = -1;
std::atomic<int32_t> intrSock{-1};

void abandonChannel(int32_t sock) {
  for (int32_t *channel : {&rpcSock, &coreSock, &abortSock, &configSock}) {
    if (*channel == sock) {
      platform::closeSocket(sock, true);
      *channel = -1;
      return;
    }
  }
  platform::shutdownSocket(sock);
}

namespace {

constexpr char kDefaultIfName[] = "gpib0";

int32_t openChannel(const char *host, uint16_t port) {
  return platform::openTcpChannel(platform::resolveHost(host), port);
}

bool startSocketLayer() {
  if (winsockStarted) return true;
  if (platform::startup() != 0) return false;
  winsockStarted = true;
  return true;
}

// Asks the portmapper for the TCP port of `program`; a failed exchange
// closes the portmapper channel. The port, or -1 on failure.
int32_t lookUpPort(RpcCall &call, uint32_t program, uint32_t version) {
  call.begin(kPortmapProgram, kPortmapVersion, kPortmapGetPort, 16)
      .word(program)
      .word(version)
      .word(kProtocolTcp)
      .word(0);
  if (call.exchange(rpcSock) != 0) {
    platform::closeSocket(rpcSock, true);
    rpcSock = -1;
    return -1;
  }
  return static_cast<int32_t>(call.results().word() & 0xFFFFu);
}

void getCorePort(const char *host, RpcCall &call) {
  if (coreSock != -1) return;
  const int32_t port = lookUpPort(call, kCoreProgram, kInstrumentVersion);
  if (port > 0) coreSock = openChannel(host, static_cast<uint16_t>(port));
}

void getConfigPort(const char *host, RpcCall &call) {
  if (configSock != -1) return;
  useIfName = false;
  std::strcpy(gpibIfName, kDefaultIfName);
  const int32_t port = lookUpPort(call, kConfigProgram, kConfigVersion);
  if (port < 0) return;
  if (port > 0) configSock = openChannel(host, static_cast<uint16_t>(port));
  if (readInterfaceName(gpibIfName, kIfNameSize - 1) != 0) {
    std::strcpy(gpibIfName, kDefaultIfName);
    return;
  }
  useIfName = true;
  if (create_link(host, 32, 0, 0, &ifLink) != 0) useIfName = false;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL initRPC(const char *host, uint8_t *, uint8_t *) {
  if (rpcSock != -1) return 1;
  rpcSock = openChannel(host, kPortmapPort);
  if (rpcSock == -1) {
    const int error = platform::lastError();
    return error != 0 ? error : -1;
  }
  platform::setLinger(rpcSock, true, 1);
  return 0;
}

LANRPC_API int32_t LANRPC_CALL initAbort(const char *host, int32_t port) {
  if (abortSock == -1) abortSock = openChannel(host, static_cast<uint16_t>(port & 0xFFFF));
  return abortSock != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initConfig(const char *host) {
  if (!startSocketLayer()) return 0;
  configSock = openChannel(host, kConfigFixedPort);
  return configSock != -1 ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL initEth488(const char *host) {
  if (eth488Open) return 1;
  if (host == nullptr) return 0;
  if (!startSocketLayer()) return 0;
  RpcCall call;
  if (!call.ready()) return 0;

  initRPC(host, call.callBuffer(), call.replyBuffer());
  if (rpcSock == -1) return 0;
  getCorePort(host, call);
  if (rpcSock == -1) return 0;
  getConfigPort(host, call);
  if (rpcSock == -1 || coreSock == -1) return 0;
  eth488Open = true;
  return configSock == -1 ? 2 : 1;
}

LANRPC_API int32_t LANRPC_CALL disconnectEth488(void) {
  if (ifLink != -1) {
    destroy_link(ifLink);
    ifLink = -1;
  }
  if (rpcSock != -1) {
    platform::setBlocking(rpcSock, true);
    platform::setLinger(rpcSock, false, 0);
    platform::closeSocket(rpcSock, true);
    rpcSock = -1;
  }
  for (int32_t *channel : {&coreSock, &abortSock, &configSock}) {
    if (*channel != -1) {
      platform::closeSocket(*channel, false);
      *channel = -1;
    }
  }
  closeInterruptChannel();

  const int32_t result = platform::cleanup();
  winsockStarted = false;
  eth488Open = false;
  return result;
}

}  // extern "C"
