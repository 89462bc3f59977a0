// Links: the instrument protocol's handle for one device behind the
// gateway, named after its GPIB address.
#include <cstdio>
#include <cstring>

#include "core/core_call.h"
#include "rpc/state.h"

namespace lanrpc {
namespace {

constexpr uint32_t kCreateLink = 10;
constexpr uint32_t kDestroyLink = 23;
// Holds at most 63 characters plus the NUL.
constexpr size_t kDeviceNameSize = 64;

// Builds the device name for primary[,secondary]; false when there is none
// or it would not fit the 63 characters a name may have.
bool deviceName(int32_t primary, int32_t secondary, char (&name)[kDeviceNameSize]) {
  Session &session = current();
  const char *gpibIfName = session.gpibIfName;
  int written = 0;
  if (session.useIfName) {
    // With the interface name, primary 0 or 32 names the interface alone, a secondary of 0 is left
    // out, and otherwise both addresses follow, as in "name,5,3".
    if (primary == 0 || primary == 32) written = std::snprintf(name, sizeof name, "%s", gpibIfName);
    else if (secondary == 0) written = std::snprintf(name, sizeof name, "%s,%d", gpibIfName, primary);
    else written = std::snprintf(name, sizeof name, "%s,%d,%d", gpibIfName, primary, secondary);
  } else if (primary == 33) {
    // Without the interface name, primary 33 names the bus itself.
    written = std::snprintf(name, sizeof name, "GPIB");
  } else if (primary == 32) {
    // Without the interface name, primary 32 has no name, so create_link returns -1 without an
    // exchange.
    return false;
  } else {
    const char *prefix = session.config() == -1 ? "inst" : gpibIfName;
    // The primary is taken modulo 32, so 37 gives "inst5" when config() is -1.
    written = std::snprintf(name, sizeof name, "%s%d", prefix, primary % 32);
  }
  // snprintf gives a negative count on error and a count of at least 64 when the text was cut, and
  // both reject the name.
  return written > 0 && static_cast<size_t>(written) < sizeof name;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL create_link(const char *host, int32_t primary, int32_t secondary, int32_t lockTimeout,
                                           int32_t *linkId) {
  if (host == nullptr || linkId == nullptr) return -1;
  Session &session = current();
  // Read before initEth488 runs. The interface link is destroyed afterwards only if one existed at
  // entry and the new link was created.
  const bool interfaceLinkAtEntry = session.ifLink != -1;
  // initEth488 returning 0 ends the call with -1.
  if (initEth488(host) == 0) return -1;

  char name[kDeviceNameSize];
  const bool named = deviceName(primary, secondary, name);
  const size_t length = named ? std::strlen(name) : 0;
  int32_t abortPort = 0;
  const int32_t result =
      !named ? -1
             : coreOperation(
                   {.procedure = kCreateLink, .argLength = static_cast<int32_t>(length) + 16, .resultWords = 4},
                   [&](XdrWriter &args) {
                     // Sent in order: 1, a lock flag set when lockTimeout is nonzero, the
                     // time-out, then the name as opaque bytes.
                     args.integer(1).integer(lockTimeout != 0 ? 1 : 0).integer(lockTimeout).opaque(name, length);
                   },
                   [&](XdrReader &results) {
                     *linkId = results.integer();
                     abortPort = results.integer();
                   });
  // The abort port from the reply is used only when the link was created.
  if (result == 0) initAbort(host, abortPort);

  if (interfaceLinkAtEntry && result == 0 && session.ifLink != -1) {
    destroy_link(session.ifLink);
    session.ifLink = -1;
  }
  return result;
}

LANRPC_API int32_t LANRPC_CALL destroy_link(int32_t lid) {
  // Positional: the procedure and an argument length of 4, the single link-id word.
  return coreOperation({kDestroyLink, 4}, [&](XdrWriter &args) { args.integer(lid); });
}

}  // extern "C"
