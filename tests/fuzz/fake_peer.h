// The fuzz targets' one place of library state: the channels a target
// installs, the peers that answer on them, and the reset after each input.
//
// A target creates one Session per input. The session starts from a clean
// library (every channel -1, the transaction counter at kStartXid, a short
// reply bound), installs socketpair ends as the library's channels with a
// peer thread on the other end, and on finish() (or destruction) ends the
// peers, closes whatever is still open, puts every global the targets touch
// back to its idle value and checks that no descriptor was left open.
//
// Ownership of a channel's end: the library may close a channel and set it
// to -1 (a reply time-out does); a channel that still holds the end the
// session installed is closed by the session. Nothing uses the network: the
// channels are AF_UNIX socketpairs, and net_guard.cpp refuses every other
// socket the library asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// The transaction counter every input starts from.
inline constexpr uint32_t kStartXid = 0x5EED0001u;
// How long the library awaits a reply during an input: short, so that a
// peer that stops answering costs little.
inline constexpr int32_t kReplyTimeoutMs = 50;

uint32_t wordAt(const uint8_t *at);
void appendWord(Bytes &bytes, uint32_t word);

// The next record of `input` from `position`, cut the way the library reads
// one: fragments (each a mark and its bytes) up to the one with the last
// bit. A fragment that the input ends in ends the record. The record's
// bytes, marks included; empty when the input is used up.
Bytes nextRecord(std::span<const uint8_t> input, size_t &position);
// Writes `xid` over the record's first four body bytes (those that exist),
// wherever the record's fragments put them.
void patchXid(Bytes &record, uint32_t xid);

// An accepted reply record (one fragment) to the call with `xid`, with
// `results` after the header.
Bytes acceptedReply(uint32_t xid, std::span<const uint32_t> results);

// The xid of a call record (its first body word).
uint32_t callXid(const Bytes &call);

// Answers one call record: sets `reply` (a whole record, marks included)
// and returns true, or returns false when it has no answer. Sets `last`
// when no answer will follow the one it gives.
using Responder = std::function<bool(const Bytes &call, Bytes &reply, bool &last)>;

// Answers each call with the next record of `replies`; with `patch`, the
// reply's xid is set to the call's.
Responder repliesFrom(std::span<const uint8_t> replies, bool patch);
// Accepts every call: an accepted reply with the status word 0.
Responder acceptEvery();

class Session {
 public:
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // Installs one end of a new socketpair as `channel`; a peer thread reads
  // each call record on the other end and answers it with `respond`. Once
  // the responder has given its last answer the peer shuts its sending
  // side down (the library reads the end of the stream), or with
  // `holdOpen` keeps it open and answers nothing more (the library's reply
  // bound then ends the wait). It reads the calls until the library's end
  // closes.
  void serve(int32_t &channel, Responder respond, bool holdOpen = false);
  // Installs an end that nobody answers; its peer end stays open.
  void hold(int32_t &channel);
  // A new socketpair: `bytes` are written into one end and the other is
  // returned, installed as `*channel` when that is given. The sending side
  // is shut down after the bytes. A stream of up to 32 KiB is in the socket
  // before this returns; a longer one is written by a thread while the
  // library reads. With `holdOpen` (and a stream written at once) the end
  // stays open, so the library waits out its reply bound for anything more.
  int32_t feed(std::span<const uint8_t> bytes, int32_t *channel = nullptr, bool holdOpen = false);
  // Starts the interrupt listener on a new socketpair end, as an accepted
  // interrupt channel, and writes `bytes` into the other end as feed()
  // does (`holdOpen`: the end stays open, the listener waits on). False if
  // the listener did not start.
  bool startInterruptChannel(std::span<const uint8_t> bytes, bool holdOpen = false);
  // Waits until the interrupt listener has ended on its own.
  void awaitListenerEnd();

  // The gateway connection as open (device operations require it).
  void markConnected();

  // Ends every peer and writer, closes what is still open, resets the
  // library and checks the descriptors. Idempotent.
  void finish();
  // The call records the peer of serve() call `index` read; valid after
  // finish().
  const std::vector<Bytes> &calls(size_t index) const;

 private:
  struct Peer;
  std::vector<std::unique_ptr<Peer>> peers_;
  size_t openAtStart_ = 0;
  bool finished_ = false;
};

// Number of descriptors the process has open.
size_t openDescriptors();

// Puts every library global the targets touch back to its idle value and
// closes any channel still open. Session::finish() calls it.
void resetLibrary();

// A directory of the process's own for files the library reads, removed at
// exit; created on first use.
const char *scratchDirectory();

}  // namespace fuzz

// Stops the process with a message: an input broke a property the target
// checks. libFuzzer reports it as a crash and keeps the input.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) ::fuzz::checkFailed(#condition, __FILE__, __LINE__);                         \
  } while (false)

namespace fuzz {
[[noreturn]] void checkFailed(const char *what, const char *file, int line);
}
