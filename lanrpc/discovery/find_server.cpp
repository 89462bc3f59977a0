// findLanrpcServer: a broadcast GETPORT search for the core program from
// each of the host's addresses, and the list of the hosts that answered.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "discovery/search_answer.h"
#include "discovery/server_list.h"
#include "lanrpc.h"
#include "platform/datagram.h"
#include "platform/local_addresses.h"
#include "rpc/remote_call.h"

namespace lanrpc {
namespace {

constexpr int kPasses = 8;
constexpr auto kPassWait = std::chrono::milliseconds(100);
constexpr auto kLastPassWait = std::chrono::milliseconds(500);
constexpr int kAnswersPerWait = 100;
// The query is the call message without its record mark.
constexpr size_t kQueryOffset = 4;
constexpr size_t kQuerySize = 56;

ServerList servers;

// Takes every answer waiting (at most kAnswersPerWait) into the list.
void drainAnswers(int32_t sock) {
  for (int i = 0; i < kAnswersPerWait; ++i) {
    uint8_t answer[kAnswerSize] = {};
    size_t length = 0;
    uint32_t sender = 0;
    if (!platform::receiveWaiting(sock, answer, sizeof answer, length, sender)) return;
    takeAnswer(servers, answer, length, sender);
  }
}

int32_t search() {
  servers.clear();
  std::vector<platform::LocalAddress> locals;
  if (!platform::localIPv4Addresses(locals)) return -1;
  RpcCall call;
  if (!call.ready()) return -1;
  call.begin(kPortmapProgram, kPortmapVersion, kPortmapGetPort, 16)
      .word(kCoreProgram)
      .word(kInstrumentVersion)
      .word(kProtocolTcp)
      .word(0);
  const uint8_t *query = call.callBuffer() + kQueryOffset;

  // A socket that cannot be had shows as a search that finds nothing.
  const int32_t sock = locals.empty() ? -1 : platform::openBroadcastSocket();
  for (int pass = 0; sock != -1 && pass < kPasses && !servers.full(); ++pass) {
    for (const platform::LocalAddress &local : locals) {
      platform::broadcastFrom(sock, query, kQuerySize, local, kPortmapPort);
      std::this_thread::sleep_for(pass < kPasses - 1 ? kPassWait : kLastPassWait);
      drainAnswers(sock);
    }
  }
  platform::closeDatagramSocket(sock);
  return static_cast<int32_t>(servers.count());
}

// Entry `index` with its NUL (at most 16 bytes) into the caller's text.
void copyEntry(size_t index, char *text) {
  const char *entry = servers.text(index);
  std::memcpy(text, entry, std::strlen(entry) + 1);
}

}  // namespace
}  // namespace lanrpc

extern "C" LANRPC_API int32_t LANRPC_CALL findLanrpcServer(int32_t index, char *text) {
  using lanrpc::servers;
  if (text == nullptr) return -1;
  if (index == 0) {
    const int32_t found = lanrpc::search();
    if (found >= 1) lanrpc::copyEntry(0, text);
    return found;
  }
  if (index < 0 || static_cast<size_t>(index) >= servers.count()) return -1;
  lanrpc::copyEntry(static_cast<size_t>(index), text);
  return static_cast<int32_t>(servers.count());
}
