// Record-marked exchange of one call and its reply.
#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "lanrpc.h"
#include "platform/socket_layer.h"
#include "rpc/constants.h"
#include "rpc/remote_call.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace lanrpc {
namespace {

using platform::Io;

constexpr int32_t kDone = 0;
constexpr int32_t kInexact = 1;
constexpr int32_t kSocketError = 2;
constexpr int32_t kClosed = 3;

// The transport code of a failed transfer on `sock`, and what the failure
// does to the channel: a time-out leaves it out of step, a close or an
// error loses it.
int32_t transferFailed(int32_t sock, Io io) {
  LastExchange &last = current().last;
  last.timedOut = io == Io::TimedOut;
  last.channelMissing = false;
  channelFailed(sock, io == Io::TimedOut ? ChannelFault::OutOfStep : ChannelFault::Lost);
  last.transport = io == Io::Closed ? kClosed : kSocketError;
  return last.transport;
}

// Notes how an exchange ended and passes its code on.
int32_t noted(int32_t code) {
  current().last.transport = code;
  return code;
}

// Reads one reply record from a stream: every fragment, the bodies joined
// into the reply buffer from offset 4, what does not fit read and dropped.
// Receives take whatever has arrived (one receive usually brings the mark
// and the whole body); bytes beyond the record's end are a record nobody
// asked for, which only a unit out of step sends.
class RecordReader {
 public:
  RecordReader(int32_t sock, int64_t deadline) : sock_(sock), deadline_(deadline), bounded_(isOwnChannel(sock)) {}

  // Io::Done when the whole record was read into `reply`.
  Io read(uint8_t *reply) {
    bool last = false;
    while (!last) {
      uint8_t mark[4];
      if (const Io io = take(mark, sizeof mark); io != Io::Done) return io;
      const uint32_t word = getWord(mark);
      last = (word & 0x80000000u) != 0;
      const size_t fragment = word & 0x7FFFFFFFu;
      const size_t fits = std::min(fragment, kMaxReplyLength - length_);
      if (const Io io = take(reply + 4 + length_, fits); io != Io::Done) return io;
      if (const Io io = take(nullptr, fragment - fits); io != Io::Done) return io;
      oversized_ = oversized_ || fits < fragment;
      length_ += fits;
    }
    return Io::Done;
  }

  size_t length() const { return length_; }
  bool oversized() const { return oversized_; }
  // True when bytes beyond the record were received with it.
  bool surplus() const { return begin_ < end_; }

 private:
  // Copies `count` bytes out of the window (null `into`: drops them),
  // receiving as needed.
  Io take(uint8_t *into, size_t count) {
    while (count > 0) {
      if (begin_ == end_) {
        if (const Io io = fill(); io != Io::Done) return io;
      }
      const size_t n = std::min(count, end_ - begin_);
      if (into != nullptr) {
        std::memcpy(into, window_ + begin_, n);
        into += n;
      }
      begin_ += n;
      count -= n;
    }
    return Io::Done;
  }

  // One receive into the empty window. The first receive on a channel of
  // the library's blocks under the channel's receive bound; any other
  // waits for data no longer than the deadline.
  Io fill() {
    begin_ = end_ = 0;
    for (;;) {
      size_t n = 0;
      Io io = Io::WouldBlock;
      if (bounded_ && !received_) io = platform::recvWaiting(sock_, window_, sizeof window_, n);
      if (io == Io::WouldBlock) {
        if (platform::nowMs() >= deadline_) return Io::TimedOut;
        io = platform::recvSome(sock_, window_, sizeof window_, n, deadline_);
      }
      if (io == Io::WouldBlock) continue;
      if (io != Io::Done) return io;
      received_ = true;
      end_ = n;
      return Io::Done;
    }
  }

  int32_t sock_;
  int64_t deadline_;
  bool bounded_;
  bool received_ = false;
  uint8_t window_[kReplyBufferSize + 8];
  size_t begin_ = 0;
  size_t end_ = 0;
  size_t length_ = 0;
  bool oversized_ = false;
};

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL setReplyTimeout(int32_t milliseconds) {
  if (milliseconds < 1) return -1;
  Session &session = current();
  const int32_t previous = session.replyTimeoutMs;
  session.replyTimeoutMs = milliseconds;
  applyReplyBound();
  return previous;
}

LANRPC_API int32_t LANRPC_CALL putRpcMsg(int32_t sock, uint8_t *call) {
  current().last.channelMissing = sock == -1;
  if (sock == -1) return noted(kClosed);
  current().last.sent = true;
  if (call == nullptr) return noted(kInexact);
  const size_t total = size_t{getWord(call) & 0x7FFFFFFFu} + 4;
  // A mark claiming more than the call buffer holds is never sent.
  if (total > kCallBufferSize) return noted(kInexact);
  size_t sent = 0;
  const Io io = platform::sendWithin(sock, call, total, sent, platform::nowMs() + current().replyTimeoutMs);
  if (io != Io::Done) return transferFailed(sock, io);
  return noted(sent == total ? kDone : kInexact);
}

LANRPC_API int32_t LANRPC_CALL getRpcReply(int32_t sock, uint8_t *reply) {
  current().last.channelMissing = sock == -1;
  if (sock == -1) return noted(kClosed);
  if (reply == nullptr) return noted(kInexact);
  Session &session = current();
  RecordReader reader(sock, platform::nowMs() + session.replyTimeoutMs);
  if (const Io io = reader.read(reply); io != Io::Done) return transferFailed(sock, io);
  const size_t length = reader.length();
  const uint32_t mark = 0x80000000u | static_cast<uint32_t>(length);
  std::memcpy(reply, &mark, sizeof mark);

  // A record too short for the reply header is not a reply.
  if (length < kResultsOffset - 4) return noted(kReplyRejected);
  for (size_t offset : {4u, 8u, 12u, 24u}) wordToHostInPlace(reply + offset);
  if (hostWordAt(reply + 4) != session.xid) {
    // The answer to some other call: the stream is out of step, and the
    // reply to this call may still come. Nothing read from this channel
    // could be trusted as the answer to a later call.
    channelFailed(sock, ChannelFault::OutOfStep);
    return noted(kReplyRejected);
  }
  ++session.xid;
  // A record that arrived behind this one was sent unasked: this reply
  // stands, but the channel is out of step from here on.
  if (reader.surplus()) channelFailed(sock, ChannelFault::OutOfStep);
  if (hostWordAt(reply + 8) != 1 || hostWordAt(reply + 12) != 0 || hostWordAt(reply + 24) != 0)
    return noted(kReplyRejected);
  return noted(reader.oversized() ? kReplyRejected : kDone);
}

LANRPC_API int32_t LANRPC_CALL rpcCommunicate(int32_t sock, uint8_t *call, uint8_t *reply) {
  const int32_t sent = putRpcMsg(sock, call);
  return sent != kDone ? sent : getRpcReply(sock, reply);
}

}  // extern "C"
