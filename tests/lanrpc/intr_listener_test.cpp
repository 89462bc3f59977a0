// The interrupt listener against a peer the test drives byte by byte:
// records cut into fragments and short reads, handle lengths that claim
// more than arrived, records larger than the listener's buffer, and a
// record too short to be a request, which ends the channel.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "netns.hpp"
#include "srq_support.hpp"

namespace {

using srqtest::SrqLog;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

void put(Bytes &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

Bytes operator+(Bytes a, const Bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

uint32_t wordAt(const Bytes &bytes, size_t offset) {
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) | (uint32_t{bytes[offset + 2]} << 8) |
         uint32_t{bytes[offset + 3]};
}

// Exactly `count` bytes within two seconds, or fewer.
Bytes receive(int fd, size_t count) {
  Bytes bytes(count);
  size_t got = 0;
  while (got < count) {
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1) break;
    const ssize_t n = recv(fd, bytes.data() + got, count - got, 0);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// A device_intr_srq call message: header, then `tail` (handle length and
// bytes, or whatever the case needs).
Bytes srqMessage(const Bytes &tail) {
  Bytes message;
  for (uint32_t word : {7u, 0u, 2u, 395185u, 1u, 30u, 0u, 0u, 0u, 0u}) put(message, word);
  message.insert(message.end(), tail.begin(), tail.end());
  return message;
}

Bytes handleTail(const std::string &handle, uint32_t claimed) {
  Bytes tail;
  put(tail, claimed);
  tail.insert(tail.end(), handle.begin(), handle.end());
  tail.resize((tail.size() + 3) & ~size_t{3}, 0);
  return tail;
}

// The message cut at `cuts` into fragments, each with its mark.
Bytes fragments(const Bytes &message, std::vector<size_t> cuts) {
  cuts.push_back(message.size());
  Bytes stream;
  size_t from = 0;
  for (size_t i = 0; i < cuts.size(); ++i) {
    const bool last = i + 1 == cuts.size();
    put(stream, (last ? 0x80000000u : 0u) | static_cast<uint32_t>(cuts[i] - from));
    stream.insert(stream.end(), message.begin() + static_cast<ptrdiff_t>(from),
                  message.begin() + static_cast<ptrdiff_t>(cuts[i]));
    from = cuts[i];
  }
  return stream;
}

// The library's core channel is one end of a socket pair; the test answers
// on the other and plays the unit that connects back.
class HandDrivenUnit {
 public:
  HandDrivenUnit() {
    if (!net_.ok() || !srqtest::useHostName("localhost")) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
    coreSock = ends[0];
    core_ = ends[1];
  }
  ~HandDrivenUnit() {
    if (core_ >= 0) close(core_);
    destroy_intr_chan();  // the core channel's peer is gone: it fails at once
    if (intr_ >= 0) close(intr_);
    if (coreSock != -1) close(coreSock);
    coreSock = -1;
  }

  // Reads one call on the core channel and answers it with success; the
  // call's arguments, empty if none came.
  Bytes answer() {
    const Bytes mark = receive(core_, 4);
    if (mark.size() != 4) return {};
    const Bytes call = receive(core_, wordAt(mark, 0) & 0x7FFFFFFFu);
    if (call.size() < 40) return {};
    // xid, reply, accepted, empty verifier, success, error word 0.
    Bytes reply;
    put(reply, 0x8000001Cu);
    for (uint32_t word : {wordAt(call, 0), 1u, 0u, 0u, 0u, 0u, 0u}) put(reply, word);
    if (send(core_, reply.data(), reply.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(reply.size())) return {};
    return {call.begin() + 40, call.end()};
  }

  // Runs create_intr_chan, answers its call and connects back.
  bool setUp() {
    if (core_ < 0) return false;
    auto result = std::async(std::launch::async, [] { return create_intr_chan(); });
    const Bytes args = answer();
    if (args.size() < 20) return false;
    sockaddr_in library{};
    library.sin_family = AF_INET;
    library.sin_addr.s_addr = htonl(wordAt(args, 0));
    library.sin_port = htons(static_cast<uint16_t>(wordAt(args, 4)));
    intr_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(intr_, reinterpret_cast<sockaddr *>(&library), sizeof library) != 0) return false;
    return result.wait_for(5s) == std::future_status::ready && result.get() == 0;
  }

  // Registers the test's callback through an answered enable call.
  bool enable() {
    auto result = std::async(std::launch::async, [] { return device_enable_srq(1, "h", 1, SrqLog::callback); });
    answer();
    return result.wait_for(5s) == std::future_status::ready && result.get() == 0;
  }

  // Sends the stream in pieces of `piece` bytes, pausing between them.
  void sendInPieces(const Bytes &stream, size_t piece) {
    for (size_t at = 0; at < stream.size(); at += piece) {
      const size_t n = std::min(piece, stream.size() - at);
      ASSERT_EQ(send(intr_, stream.data() + at, n, MSG_NOSIGNAL), static_cast<ssize_t>(n));
      std::this_thread::sleep_for(2ms);
    }
  }

  // Whether the library closed its end of the interrupt channel.
  bool channelClosed() {
    uint8_t byte;
    pollfd wait{intr_, POLLIN, 0};
    return poll(&wait, 1, 2000) == 1 && recv(intr_, &byte, 1, 0) == 0;
  }
  bool coreSilent() {
    pollfd wait{core_, POLLIN, 0};
    return poll(&wait, 1, 100) == 0;
  }

 private:
  testsupport::NetnsSandbox net_;
  int core_ = -1;
  int intr_ = -1;
};

TEST(IntrListener, WholeRecordsBoundedHandlesAndTheEndOfTheChannel) {
  HandDrivenUnit unit;
  ASSERT_TRUE(unit.setUp());
  ASSERT_TRUE(unit.enable());

  const Bytes oversized = srqMessage(handleTail("hello", 5) + Bytes(3000, 0xEE));
  struct Case {
    const char *name;
    Bytes stream;
    size_t piece;
    std::string handle;
  };
  const Case cases[] = {
      {"one fragment, one piece", fragments(srqMessage(handleTail("abc", 3)), {}), 1000, "abc"},
      {"three fragments, cut inside words", fragments(srqMessage(handleTail("xyz!", 4)), {6, 43}), 3, "xyz!"},
      {"zero-length handle", fragments(srqMessage(handleTail("", 0)), {}), 1000, ""},
      {"length claims more than arrived", fragments(srqMessage(handleTail("12345678", 1000)), {}), 7, "12345678"},
      {"larger than the buffer, in two fragments", fragments(oversized, {1500}), 512, "hello"},
      {"the record after it", fragments(srqMessage(handleTail("next", 4)), {}), 1000, "next"},
  };
  size_t expected = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    unit.sendInPieces(c.stream, c.piece);
    ASSERT_TRUE(SrqLog::waitFor(++expected));
    EXPECT_EQ(SrqLog::handles().back(), c.handle);
    EXPECT_EQ(SrqLog::lengths().back(), static_cast<int32_t>(c.handle.size()));
  }

  // A record without room for the handle length ends the channel.
  unit.sendInPieces(fragments(srqMessage({0, 0}), {}), 1000);
  EXPECT_TRUE(unit.channelClosed());
  EXPECT_EQ(destroy_intr_chan(), 0);
  EXPECT_TRUE(unit.coreSilent()) << "no channel, nothing sent";
  EXPECT_EQ(SrqLog::handles().size(), expected);
}

}  // namespace
