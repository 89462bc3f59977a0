// Everything one gateway connection owns lives in a session: its channels,
// transaction counter, reply bound, interface name and link, interrupt
// channel, listener and callbacks. The exports of lanrpc.h work on the
// library's default session, whose channels are the exported variables;
// the second family names its session. Inside, every operation works on
// the thread's current session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lanrpc.h"
#include "rpc/constants.h"

namespace lanrpc {

// GPIB interface name that device names are built from.
inline constexpr int kIfNameSize = 128;
inline constexpr int32_t kDefaultConnectTimeoutMs = 5000;

enum ChannelIndex { kRpcChannel, kCoreChannel, kAbortChannel, kConfigChannel, kChannelCount };

// How the last exchange of a session ended, for the second family's codes.
// Atomic because every exchange notes its outcome, and on the default
// session a service-request callback may call the library from the
// listener thread.
struct LastExchange {
  std::atomic<bool> sent{false};            // a call was handed to a channel
  std::atomic<int32_t> transport{0};        // 0 done, else the transport code 1-4
  std::atomic<bool> timedOut{false};        // code 2 because the bound passed
  std::atomic<bool> channelMissing{false};  // code 3 because the channel was not open
  std::atomic<int32_t> openFailure{0};      // why a channel could not be opened (a LANRPC_E_ code), 0 if none did

  void reset() {
    sent = false;
    transport = 0;
    timedOut = false;
    channelMissing = false;
    openFailure = 0;
  }
};

// Who hears of service requests: the exports' callback, or the second
// family's with its context.
struct SrqHandler {
  lanrpc_srq_callback plain = nullptr;
  lanrpc_srq_handler withContext = nullptr;
  void *context = nullptr;
};

class Session {
 public:
  // A session of the second family, with channels of its own.
  Session();
  // The default session: its channels are the exported variables.
  Session(int32_t *rpc, int32_t *core, int32_t *abort, int32_t *config);
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int32_t &channel(int index) { return *channels_[index]; }
  int32_t &rpc() { return *channels_[kRpcChannel]; }
  int32_t &core() { return *channels_[kCoreChannel]; }
  int32_t &abort() { return *channels_[kAbortChannel]; }
  int32_t &config() { return *channels_[kConfigChannel]; }
  // The socket the library opened into each channel, -1 when none.
  int32_t opened[kChannelCount] = {-1, -1, -1, -1};

  // Transaction id of the next call; advanced by every accepted reply.
  // Atomic because a service-request callback may call the library from
  // the listener thread.
  std::atomic<uint32_t> xid{0};
  // How long a reply is awaited (sends are bounded alike), and a connect.
  int32_t replyTimeoutMs = kDefaultReplyTimeoutMs;
  int32_t connectTimeoutMs = kDefaultConnectTimeoutMs;
  // The network interface every socket is bound to; empty: any.
  std::string bindInterface;
  // The unit's host text, for a connection the second family reopens.
  std::string host;

  bool winsockStarted = false;
  bool eth488Open = false;
  // Set when a fault closed one of the connection's channels: operations
  // on the lost channel fail as on any closed channel; the next initEth488
  // (and so the next link) closes what is left and opens afresh.
  bool connectionBroken = false;
  char gpibIfName[kIfNameSize] = "";
  bool useIfName = false;
  // The library's own link to the bare interface, -1 when none.
  int32_t ifLink = -1;

  // The accepted interrupt channel, shared with the listener thread.
  std::atomic<int32_t> intrSock{-1};
  // The running listener, or one that ended and is still to be waited for.
  std::thread listener;
  // Listeners ended while the session's lock was held, with the channel
  // descriptor to close once each has ended (-1: none): waited for as the
  // lock is released, since a callback may be waiting for that lock.
  std::vector<std::pair<std::thread, int32_t>> retired;
  // Set from the listener's own thread when a callback closed the channel:
  // the listener closes the socket itself once the callback returns.
  std::atomic<bool> closeWhenCallbackReturns{false};
  // The default session prints a request that has no callback (as the
  // exports always did); the others report it to their trace.
  bool printsUnhandledRequests = false;

  SrqHandler srqHandler();
  void setSrqHandler(const SrqHandler &handler);
  // One line to the trace callback, if one is set.
  void trace(const char *line);
  bool tracing() const { return tracing_.load(); }
  void setTrace(lanrpc_trace_callback callback, void *context);

  // Called after each accepted flash record while a caller asked for it.
  lanrpc_progress_callback progress = nullptr;
  void *progressContext = nullptr;

  LastExchange last;

  // Serializes the second family's calls on this session, and how deep the
  // thread that holds it is in such calls.
  std::recursive_mutex lock;
  std::atomic<int> lockDepth{0};
  bool closing = false;
  // Owns a session of the second family (empty for the default one), so
  // that a listener can keep its session alive while it runs.
  std::weak_ptr<Session> self;
  std::shared_ptr<Session> shared();

 private:
  int32_t own_[kChannelCount] = {-1, -1, -1, -1};
  int32_t *channels_[kChannelCount];
  std::mutex hooks_;
  SrqHandler srq_;
  lanrpc_trace_callback trace_ = nullptr;
  void *traceContext_ = nullptr;
  std::atomic<bool> tracing_{false};
};

Session &defaultSession();
// The session the calling thread works on: the one a SessionScope names,
// else the default session.
Session &current();

// Makes `session` the calling thread's current session while it lives.
class SessionScope {
 public:
  explicit SessionScope(Session &session);
  ~SessionScope();
  SessionScope(const SessionScope &) = delete;
  SessionScope &operator=(const SessionScope &) = delete;

 private:
  Session *previous_;
};

// One call of the second family: holds the session's lock and makes it the
// thread's current session; at the end releases both and, the outermost
// call of its thread on the session, waits for the listeners retired
// meanwhile.
class LockedCall {
 public:
  explicit LockedCall(Session &session);
  ~LockedCall();
  LockedCall(const LockedCall &) = delete;
  LockedCall &operator=(const LockedCall &) = delete;

 private:
  Session &session_;
  std::unique_lock<std::recursive_mutex> guard_;
  std::optional<SessionScope> scope_;
};
// True when the calling thread holds the current session's lock.
bool inLockedCall();
// Waits for (or, on its own thread, lets go of) each retired listener and
// closes its descriptor.
void joinRetired(std::vector<std::pair<std::thread, int32_t>> &retired);

// The channels of the current session's gateway connection, and which
// sockets the library itself opened into them. Only those are closed by the
// library and carry the reply bound as a receive bound; a socket a caller
// put into an exported channel variable is the caller's own.

// Opens a TCP channel to host:port into `channel` (closing whatever the
// library had open there); -1 and nothing open when the host text is
// empty, does not resolve, the bind interface cannot be used, or the
// connection fails.
int32_t openChannel(int32_t &channel, const char *host, uint16_t port);
// Closes the channel if the library opened it (shutting down the sending
// direction, or both), and sets it to -1.
void closeChannel(int32_t &channel, bool bothDirections);
// True when `sock` is a channel the library opened and still holds.
bool isOwnChannel(int32_t sock);
// Applies the reply bound to every channel the library holds.
void applyReplyBound();

// What broke an exchange on a socket.
enum class ChannelFault {
  Lost,       // the peer closed or reset it, or it failed
  OutOfStep,  // a reply time-out, or a reply that answers no call of ours
};
// After a fault on `sock`: the library's channel that holds it is closed,
// set to -1, and the connection is marked broken. A socket of the caller's
// own is shut down after an OutOfStep fault, so that a late or stray reply
// can never be read as the next answer, and left alone otherwise.
void channelFailed(int32_t sock, ChannelFault fault);

}  // namespace lanrpc
