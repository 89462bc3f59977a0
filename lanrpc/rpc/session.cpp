// Sessions: the default one behind the exported channel variables, the
// current one of each thread, and the hooks a session calls out through.
#include "core/intr_listener.h"
#include "platform/listen_socket.h"
#include "rpc/state.h"

namespace lanrpc {

namespace {
thread_local Session *scoped = nullptr;
}

Session::Session() : channels_{&own_[0], &own_[1], &own_[2], &own_[3]} {}

Session::Session(int32_t *rpc, int32_t *core, int32_t *abort, int32_t *config)
    : printsUnhandledRequests(true), channels_{rpc, core, abort, config} {}

SrqHandler Session::srqHandler() {
  std::lock_guard<std::mutex> guard(hooks_);
  return srq_;
}

void Session::setSrqHandler(const SrqHandler &handler) {
  std::lock_guard<std::mutex> guard(hooks_);
  srq_ = handler;
}

void Session::setTrace(lanrpc_trace_callback callback, void *context) {
  std::lock_guard<std::mutex> guard(hooks_);
  trace_ = callback;
  traceContext_ = context;
  tracing_.store(callback != nullptr);
}

void Session::trace(const char *line) {
  lanrpc_trace_callback callback = nullptr;
  void *context = nullptr;
  {
    std::lock_guard<std::mutex> guard(hooks_);
    callback = trace_;
    context = traceContext_;
  }
  if (callback != nullptr) callback(context, line);
}

std::shared_ptr<Session> Session::shared() {
  if (auto owned = self.lock()) return owned;
  // The default session lives as long as the library: no owner needed.
  return std::shared_ptr<Session>(this, [](Session *) {});
}

Session::~Session() {
  // A channel still open when the session ends (the default session's when
  // the library is unloaded) is closed first, so that its listener never
  // outlives the code it runs.
  if (intrSock.load() != -1 || listener.joinable()) {
    SessionScope scope(*this);
    closeInterruptChannel();
  }
  joinRetired(retired);
  if (listener.joinable()) listener.detach();
}

Session &defaultSession() {
  static Session session(&rpcSock, &coreSock, &abortSock, &configSock);
  return session;
}

Session &current() { return scoped != nullptr ? *scoped : defaultSession(); }

SessionScope::SessionScope(Session &session) : previous_(scoped) { scoped = &session; }
SessionScope::~SessionScope() { scoped = previous_; }

LockedCall::LockedCall(Session &session) : session_(session), guard_(session.lock) {
  scope_.emplace(session);
  ++session.lockDepth;
}

LockedCall::~LockedCall() {
  std::vector<std::pair<std::thread, int32_t>> retired;
  // An inner call leaves them to the outermost one, which holds the lock
  // until it returns.
  if (--session_.lockDepth == 0) retired.swap(session_.retired);
  scope_.reset();
  guard_.unlock();
  joinRetired(retired);
}

bool inLockedCall() { return current().lockDepth.load() > 0; }

void joinRetired(std::vector<std::pair<std::thread, int32_t>> &retired) {
  for (auto &[thread, sock] : retired) {
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id()) thread.detach();
      else thread.join();
    }
    if (sock != -1) platform::closeOnly(sock);
  }
  retired.clear();
}

}  // namespace lanrpc
