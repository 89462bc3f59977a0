// The interrupt channel: the unit connects back to a port of the client's
// and reports service requests on it; each link enables them on its own.
#include "core/core_call.h"
#include "core/intr_listener.h"
#include "platform/listen_socket.h"
#include "rpc/state.h"

namespace lanrpc {
namespace {

constexpr uint32_t kEnableSrq = 20;
constexpr uint32_t kCreateIntrChan = 25;
constexpr uint32_t kDestroyIntrChan = 26;
constexpr uint32_t kProgramFamilyTcp = 0;

constexpr int32_t kParameterError = 5;
constexpr int32_t kIoError = 17;
constexpr int32_t kChannelEstablished = 29;

constexpr int32_t kMaxHandleLength = 40;
constexpr size_t kMaxOwnAddresses = 16;

// These use the core channel in whatever state it is in.
constexpr CoreRequest kCreateRequest{.procedure = kCreateIntrChan, .argLength = 20, .needsConnection = false};
constexpr CoreRequest kDestroyRequest{.procedure = kDestroyIntrChan, .argLength = 20, .needsConnection = false};

// Asks the unit to connect back to address:port; 0 once it accepts.
int32_t requestChannel(uint32_t address, uint16_t port) {
  return coreOperation(kCreateRequest, [&](XdrWriter &args) {
    args.bytes(&address, sizeof address)  // already in network order
        .word(port)
        .word(kInterruptProgram)
        .word(kInstrumentVersion)
        .word(kProgramFamilyTcp);
  });
}

int32_t tellChannelGone() {
  return coreOperation(kDestroyRequest, [](XdrWriter &) {});
}

// Offers first the address of the core channel's own end, the one the unit
// already reaches this host at; then, if the unit does not accept it, each
// further address the host's own name resolves to (on many systems that is
// a loopback address only). 0 once one is accepted, else the result of the
// last offer (17 when there is no address to offer).
int32_t offerOwnAddresses(uint16_t port) {
  int32_t result = kIoError;
  uint32_t coreEnd = 0;
  const bool haveCoreEnd = platform::localAddressOf(current().core(), coreEnd);
  if (haveCoreEnd) {
    result = requestChannel(coreEnd, port);
    if (result == 0) return 0;
  }
  uint32_t addresses[kMaxOwnAddresses];
  const size_t count = platform::ownAddresses(addresses, kMaxOwnAddresses);
  for (size_t i = 0; i < count; ++i) {
    if (haveCoreEnd && addresses[i] == coreEnd) continue;
    result = requestChannel(addresses[i], port);
    if (result == 0) break;
  }
  return result;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL create_intr_chan(void) {
  Session &session = current();
  if (session.intrSock.load() != -1) return kChannelEstablished;
  reapListener();

  int32_t listener = -1;
  uint16_t port = 0;
  if (platform::openListener(listener, port, session.bindInterface.c_str()) != platform::ListenResult::Ok)
    return kIoError;
  const int32_t offered = offerOwnAddresses(port);
  if (offered != 0) {
    platform::closeOnly(listener);
    return offered;
  }

  // The unit connects back as soon as it has answered; one that never
  // does is given up after the reply bound and told to drop the channel.
  const int32_t sock = platform::acceptWithin(listener, session.replyTimeoutMs);
  platform::closeOnly(listener);
  if (sock == -1) {
    tellChannelGone();
    return kIoError;
  }
  session.intrSock.store(sock);
  if (!startListener(sock)) {
    session.intrSock.store(-1);
    platform::closeSocket(sock, true);
    tellChannelGone();
    return kIoError;
  }
  return 0;
}

LANRPC_API int32_t LANRPC_CALL destroy_intr_chan(void) {
  if (current().intrSock.load() == -1) {
    // A listener that ended with the unit's close is still collected.
    reapListener();
    return 0;
  }
  const int32_t result = tellChannelGone();
  closeInterruptChannel();
  return result;
}

LANRPC_API int32_t LANRPC_CALL device_enable_srq(int32_t lid, const char *handle, int32_t handleLength,
                                                 lanrpc_srq_callback callback) {
  return enableServiceRequests(lid, handle, handleLength, {.plain = callback});
}

}  // extern "C"

namespace lanrpc {

int32_t enableServiceRequests(int32_t lid, const char *handle, int32_t handleLength, const SrqHandler &handler) {
  if (handleLength < 0 || handleLength > kMaxHandleLength) return kParameterError;
  if (handleLength > 0 && handle == nullptr) return kParameterError;
  const bool enable = handleLength > 0;
  const uint8_t noHandle = 0;
  const CoreRequest request{.procedure = kEnableSrq, .argLength = enable ? handleLength + 15 : 16,
                            .needsConnection = false};
  return coreOperation(request, [&](XdrWriter &args) {
    // The callback changes before the exchange, whatever its outcome.
    current().setSrqHandler(enable ? handler : SrqHandler{});
    args.integer(lid).integer(enable ? 1 : 0);
    if (enable) args.opaque(handle, static_cast<size_t>(handleLength));
    else args.opaque(&noHandle, 1);
  });
}

}  // namespace lanrpc
