/*
 * Keeps every handed-out session in one map keyed by its handle, which is the session's own
 * address, and guards the map with a single mutex. Registering stores the shared pointer. Finding
 * copies it out, so the caller holds the session for as long as it keeps that copy. Unregistering
 * moves the pointer out and erases the entry, so any later lookup of that handle comes back empty.
 */
#include "sessions/registry.h"

#include <mutex>
#include <unordered_map>

namespace lanrpc {
namespace {

std::mutex registryLock;
// A function-local static, so the map is built on first use.
std::unordered_map<const void *, std::shared_ptr<Session>> &registry() {
  static std::unordered_map<const void *, std::shared_ptr<Session>> sessions;
  return sessions;
}

}  // namespace

lanrpc_session *registerSession(std::shared_ptr<Session> session) {
  auto *handle = reinterpret_cast<lanrpc_session *>(session.get());
  std::lock_guard<std::mutex> guard(registryLock);
  registry()[handle] = std::move(session);
  return handle;
}

std::shared_ptr<Session> findSession(lanrpc_session *handle) {
  if (handle == nullptr) return {};
  std::lock_guard<std::mutex> guard(registryLock);
  const auto found = registry().find(handle);
  return found != registry().end() ? found->second : nullptr;
}

std::shared_ptr<Session> unregisterSession(lanrpc_session *handle) {
  if (handle == nullptr) return {};
  std::lock_guard<std::mutex> guard(registryLock);
  const auto found = registry().find(handle);
  if (found == registry().end()) return {};
  // The entry is moved out before it is erased, so the caller gets the registry's reference.
  std::shared_ptr<Session> session = std::move(found->second);
  registry().erase(found);
  return session;
}

}  // namespace lanrpc
