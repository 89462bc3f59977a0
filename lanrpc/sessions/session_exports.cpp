// Opening and closing sessions, the default session's options, the trace.
#include <cstring>
#include <new>

#include "core/intr_listener.h"
#include "platform/local_addresses.h"
#include "sessions/family_call.h"
#include "sessions/registry.h"

namespace lanrpc {
namespace {

// Checks and applies options to a session; LANRPC_E_ARGUMENT or
// LANRPC_E_INTERFACE when they cannot be used, nothing applied then.
int32_t applyOptions(Session &session, const lanrpc_options *options) {
  if (options == nullptr) return LANRPC_OK;
  if (options->size != 0 && options->size != static_cast<int32_t>(sizeof(lanrpc_options))) return LANRPC_E_ARGUMENT;
  if (options->reply_timeout_ms < 0 || options->connect_timeout_ms < 0) return LANRPC_E_ARGUMENT;
  const char *interfaceName = options->bind_interface != nullptr ? options->bind_interface : "";
  if (interfaceName[0] != '\0' && platform::interfaceIndex(interfaceName) == 0) return LANRPC_E_INTERFACE;
  session.replyTimeoutMs = options->reply_timeout_ms > 0 ? options->reply_timeout_ms : kDefaultReplyTimeoutMs;
  session.connectTimeoutMs =
      options->connect_timeout_ms > 0 ? options->connect_timeout_ms : kDefaultConnectTimeoutMs;
  session.bindInterface = interfaceName;
  return LANRPC_OK;
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL lanrpc_open(const char *host, const lanrpc_options *options, lanrpc_session **out) {
  if (host == nullptr || out == nullptr) return LANRPC_E_ARGUMENT;
  std::shared_ptr<Session> made(new (std::nothrow) Session());
  if (!made) return LANRPC_E_NO_MEMORY;
  made->self = made;
  made->host = host;
  int32_t result = applyOptions(*made, options);
  lanrpc_session *handle = registerSession(std::move(made));
  if (result == LANRPC_OK) {
    if (host[0] == '\0') {
      result = LANRPC_E_HOST;
    } else {
      result = onSession(handle, Reporting::Core, [&] { return initEth488(host) != 0 ? 0 : -1; });
      if (result == LANRPC_E_NOT_OPEN) result = LANRPC_E_CONNECT;
    }
  }
  if (result != LANRPC_OK) {
    lanrpc_close(handle);
    return result;
  }
  *out = handle;
  return LANRPC_OK;
}

LANRPC_API void LANRPC_CALL lanrpc_close(lanrpc_session *handle) {
  // Calls made while it closes get LANRPC_E_CLOSING, calls after it the
  // refusal of a handle that is not open; calls still running hold the
  // session until they return.
  const std::shared_ptr<Session> held = findSession(handle);
  if (!held) return;
  Session &session = *held;
  {
    LockedCall call(session);
    if (session.closing) return;  // closed by another thread meanwhile
    session.closing = true;
    if (session.eth488Open || session.winsockStarted) disconnectEth488();
  }
  // Closed from its own service-request callback, the listener ends by
  // itself once the callback returns, keeping the session alive till then.
  if (session.listener.joinable()) {
    if (session.listener.get_id() == std::this_thread::get_id()) session.listener.detach();
    else session.listener.join();
  }
  unregisterSession(handle);
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_default_options(const lanrpc_options *options) {
  Session &session = defaultSession();
  LockedCall call(session);
  const int32_t result = applyOptions(session, options);
  // The connection in place was made with the old options.
  if (result == LANRPC_OK && session.eth488Open) session.connectionBroken = true;
  if (result == LANRPC_OK) applyReplyBound();
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_trace(lanrpc_session *handle, lanrpc_trace_callback callback,
                                                void *context) {
  if (handle == nullptr) {
    defaultSession().setTrace(callback, context);
    return LANRPC_OK;
  }
  const std::shared_ptr<Session> held = findSession(handle);
  if (!held) return LANRPC_E_ARGUMENT;
  held->setTrace(callback, context);
  return LANRPC_OK;
}

}  // extern "C"
