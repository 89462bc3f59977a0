#include "core/intr_listener.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/listen_socket.h"
#include "rpc/constants.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace lanrpc {

namespace {

// Offsets in an incoming device_intr_srq record, counted from its mark.
constexpr size_t kHandleLengthOffset = 44;
constexpr size_t kHandleOffset = 48;

// The session whose listener runs on this thread, if any.
thread_local Session *listeningFor = nullptr;
// Receives exactly `count` bytes; `into` null reads and drops them.
bool receiveExact(int32_t sock, uint8_t *into, size_t count) {
  uint8_t scratch[256];
  while (count > 0) {
    size_t got = 0;
    uint8_t *target = into != nullptr ? into : scratch;
    const size_t want = into != nullptr ? count : std::min(count, sizeof scratch);
    if (platform::recvWaiting(sock, target, want, got) != platform::Io::Done) return false;
    if (into != nullptr) into += got;
    count -= got;
  }
  return true;
}

// Reads one whole record, every fragment of it, into `message` (its mark
// at 0, rewritten to the length kept, the body from 4). What does not fit
// the buffer is read and dropped, so the stream stays in step. False when
// the channel ended.
bool receiveRecord(int32_t sock, uint8_t (&message)[kCallBufferSize], size_t &length) {
  length = 0;
  bool last = false;
  while (!last) {
    uint8_t mark[4];
    if (!receiveExact(sock, mark, sizeof mark)) return false;
    const uint32_t word = getWord(mark);
    last = (word & 0x80000000u) != 0;
    const size_t fragment = word & 0x7FFFFFFFu;
    const size_t fits = std::min(fragment, sizeof message - 4 - length);
    if (!receiveExact(sock, message + 4 + length, fits) || !receiveExact(sock, nullptr, fragment - fits)) return false;
    length += fits;
  }
  putWord(message, 0x80000000u | static_cast<uint32_t>(length));
  return true;
}

// Hands one request to the session's callback: the handle bytes that
// arrived, never more than the record holds whatever its length word
// claims. Runs outside every lock, so the callback may call the library.
void deliver(Session &session, const uint8_t (&message)[kCallBufferSize], size_t length) {
  const size_t end = length + 4;
  const uint32_t claimed = getWord(message + kHandleLengthOffset);
  const size_t arrived = end > kHandleOffset ? end - kHandleOffset : 0;
  const auto handleLength = static_cast<int32_t>(std::min<size_t>(claimed, arrived));
  const char *handle = reinterpret_cast<const char *>(message + kHandleOffset);
  const SrqHandler handler = session.srqHandler();
  if (handler.withContext != nullptr) {
    handler.withContext(handler.context, handle, handleLength);
  } else if (handler.plain != nullptr) {
    handler.plain(handle, handleLength);
  } else if (session.printsUnhandledRequests) {
    std::fputs("No callback function?!\n", stdout);
    std::fflush(stdout);
  } else {
    session.trace(("service request without a callback, handle \"" +
                   std::string(handle, static_cast<size_t>(handleLength)) + "\"")
                      .c_str());
  }
}

void listenForRequests(Session &session, int32_t sock) {
  listeningFor = &session;
  uint8_t message[kCallBufferSize];
  size_t length = 0;
  // A record too short to hold the handle length is not a request: the
  // channel is out of step and ends.
  while (receiveRecord(sock, message, length) && length + 4 >= kHandleOffset) {
    deliver(session, message, length);
    if (session.closeWhenCallbackReturns.exchange(false)) {
      platform::closeOnly(sock);
      return;
    }
    if (session.intrSock.load() != sock) return;
  }
  // The unit ended the channel, or the client is closing it: whoever takes
  // the socket out of intrSock closes it.
  int32_t expected = sock;
  if (session.intrSock.compare_exchange_strong(expected, -1)) platform::closeSocket(sock, false);
}

}  // namespace

bool startListener(int32_t sock) {
  Session &session = current();
  reapListener();
  // Set up again from the old listener's own callback: that thread cannot
  // wait for itself, it is left to end on its own.
  if (session.listener.joinable()) session.listener.detach();
  try {
    // A lambda, so that no thread-state type of the library is exported.
    // The listener keeps its session alive while it runs.
    session.listener = std::thread([owner = session.shared(), sock] { listenForRequests(*owner, sock); });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

void reapListener() {
  Session &session = current();
  if (!session.listener.joinable() || listeningFor == &session) return;
  if (inLockedCall()) session.retired.emplace_back(std::move(session.listener), -1);
  else session.listener.join();
}

void closeInterruptChannel() {
  Session &session = current();
  const int32_t sock = session.intrSock.exchange(-1);
  // Shutting down both directions ends the listener's pending receive;
  // closing the descriptor alone would not.
  if (sock != -1) platform::shutdownSocket(sock);
  if (listeningFor == &session) {
    // Called from the client's callback: the listener cannot wait for
    // itself. It closes the socket once the callback returns, and is
    // waited for by the next set-up or tear-down on the client's thread.
    if (sock != -1) session.closeWhenCallbackReturns = true;
    return;
  }
  if (inLockedCall() && session.listener.joinable()) {
    // Its descriptor is closed only after it ended, so that it cannot be
    // reused under the listener.
    session.retired.emplace_back(std::move(session.listener), sock);
    return;
  }
  reapListener();
  if (sock != -1) platform::closeOnly(sock);
}

}  // namespace lanrpc
