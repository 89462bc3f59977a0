// findLanrpcServer: a broadcast GETPORT search for the core program from
// each of the host's addresses, and the list of the hosts that answered.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "discovery/search.h"
#include "discovery/search_answer.h"
#include "discovery/server_list.h"
#include "lanrpc.h"
#include "platform/datagram.h"
#include "platform/local_addresses.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"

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
void drainAnswers(int32_t sock, ServerList &found) {
  for (int i = 0; i < kAnswersPerWait; ++i) {
    uint8_t answer[kAnswerSize] = {};
    size_t length = 0;
    uint32_t sender = 0;
    if (!platform::receiveWaiting(sock, answer, sizeof answer, length, sender)) return;
    takeAnswer(found, answer, length, sender);
  }
}

// The wait after a query of pass `pass`, and whether another pass follows.
bool nextPass(const SearchPlan &plan, int pass, std::chrono::steady_clock::time_point end,
              std::chrono::milliseconds &wait) {
  if (plan.waitMs <= 0) {
    wait = pass < kPasses - 1 ? kPassWait : kLastPassWait;
    return pass < kPasses;
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  wait = std::min<std::chrono::milliseconds>(kPassWait, std::max<std::chrono::milliseconds>(left, {}));
  return pass == 0 || left.count() > 0;
}

}  // namespace

int32_t searchServers(ServerList &found, const SearchPlan &plan) {
  found.clear();
  const bool oneInterface = plan.interfaceName != nullptr && plan.interfaceName[0] != '\0';
  const unsigned onlyIndex = oneInterface ? platform::interfaceIndex(plan.interfaceName) : 0;
  if (oneInterface && onlyIndex == 0) return -2;
  std::vector<platform::LocalAddress> locals;
  if (!platform::localIPv4Addresses(locals)) return -1;
  if (oneInterface)
    std::erase_if(locals, [&](const platform::LocalAddress &local) { return local.interface != onlyIndex; });
  RpcCall call;
  call.begin(kPortmapProgram, kPortmapVersion, kPortmapGetPort, 16)
      .word(kCoreProgram)
      .word(kInstrumentVersion)
      .word(kProtocolTcp)
      .word(0);
  const uint8_t *query = call.callBuffer() + kQueryOffset;

  // A socket that cannot be had shows as a search that finds nothing.
  const int32_t sock = locals.empty() ? -1 : platform::openBroadcastSocket(oneInterface ? plan.interfaceName : "");
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(plan.waitMs);
  std::chrono::milliseconds wait{};
  for (int pass = 0; sock != -1 && nextPass(plan, pass, end, wait) && !found.full(); ++pass) {
    for (const platform::LocalAddress &local : locals) {
      platform::broadcastFrom(sock, query, kQuerySize, local, kPortmapPort);
      std::this_thread::sleep_for(wait);
      drainAnswers(sock, found);
    }
  }
  platform::closeDatagramSocket(sock);
  return static_cast<int32_t>(found.count());
}

namespace {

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
    // The default session's bind interface, if it has one, limits the search.
    const std::string &only = lanrpc::defaultSession().bindInterface;
    const int32_t found = std::max(lanrpc::searchServers(servers, {.interfaceName = only.c_str()}), -1);
    if (found >= 1) lanrpc::copyEntry(0, text);
    return found;
  }
  if (index < 0 || static_cast<size_t>(index) >= servers.count()) return -1;
  lanrpc::copyEntry(static_cast<size_t>(index), text);
  return static_cast<int32_t>(servers.count());
}
