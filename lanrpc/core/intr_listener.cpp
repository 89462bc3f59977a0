#include "core/intr_listener.h"

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/listen_socket.h"
#include "rpc/constants.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace lanrpc {

std::atomic<lanrpc_srq_callback> srqCallback{nullptr};

namespace {

// Offsets in an incoming device_intr_srq record, counted from its mark.
constexpr size_t kHandleLengthOffset = 44;
constexpr size_t kHandleOffset = 48;

// The running listener, or one that has ended and is still to be waited
// for; started and waited for on the client's thread.
std::thread listenerThread;

// Set on the listener's own thread; the second when the client's callback
// closed the channel: the listener closes the socket itself once the
// callback returns.
thread_local bool onListenerThread = false;
thread_local bool closeWhenCallbackReturns = false;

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

// Hands one request to the callback: the handle bytes that arrived, never
// more than the record holds whatever its length word claims.
void deliver(const uint8_t (&message)[kCallBufferSize], size_t length) {
  const size_t end = length + 4;
  const uint32_t claimed = getWord(message + kHandleLengthOffset);
  const size_t arrived = end > kHandleOffset ? end - kHandleOffset : 0;
  const auto handleLength = static_cast<int32_t>(std::min<size_t>(claimed, arrived));
  const lanrpc_srq_callback callback = srqCallback.load();
  if (callback != nullptr) {
    callback(reinterpret_cast<const char *>(message + kHandleOffset), handleLength);
  } else {
    std::fputs("No callback function?!\n", stdout);
    std::fflush(stdout);
  }
}

void listenForRequests(int32_t sock) {
  onListenerThread = true;
  uint8_t message[kCallBufferSize];
  size_t length = 0;
  // A record too short to hold the handle length is not a request: the
  // channel is out of step and ends.
  while (receiveRecord(sock, message, length) && length + 4 >= kHandleOffset) {
    deliver(message, length);
    if (closeWhenCallbackReturns) {
      platform::closeOnly(sock);
      return;
    }
    if (intrSock.load() != sock) return;
  }
  // The unit ended the channel, or the client is closing it: whoever takes
  // the socket out of intrSock closes it.
  int32_t expected = sock;
  if (intrSock.compare_exchange_strong(expected, -1)) platform::closeSocket(sock, false);
}

// A channel still open when the library is unloaded is closed, so that
// the listener never outlives the code it runs.
struct EndAtUnload {
  ~EndAtUnload() { closeInterruptChannel(); }
} endAtUnload;

}  // namespace

bool startListener(int32_t sock) {
  reapListener();
  // Set up again from the old listener's own callback: that thread cannot
  // wait for itself, it is left to end on its own.
  if (listenerThread.joinable()) listenerThread.detach();
  try {
    // A lambda, so that no thread-state type of the library is exported.
    listenerThread = std::thread([sock] { listenForRequests(sock); });
  } catch (const std::system_error &) {
    return false;
  }
  return true;
}

void reapListener() {
  if (listenerThread.joinable() && !onListenerThread) listenerThread.join();
}

void closeInterruptChannel() {
  const int32_t sock = intrSock.exchange(-1);
  // Shutting down both directions ends the listener's pending receive;
  // closing the descriptor alone would not.
  if (sock != -1) platform::shutdownSocket(sock);
  if (onListenerThread) {
    // Called from the client's callback: the listener cannot wait for
    // itself. It closes the socket once the callback returns, and is
    // waited for by the next set-up or tear-down on the client's thread.
    if (sock != -1) closeWhenCallbackReturns = true;
    return;
  }
  reapListener();
  if (sock != -1) platform::closeOnly(sock);
}

}  // namespace lanrpc
