#include "fake_peer.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/intr_listener.h"
#include "lanrpc.h"
#include "net_guard.h"
#include "platform/socket_layer.h"
#include "rpc/state.h"

namespace fuzz {

void checkFailed(const char *what, const char *file, int line) {
  std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
  std::fflush(stderr);
  std::abort();
}

uint32_t wordAt(const uint8_t *at) {
  return (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | uint32_t{at[3]};
}

void appendWord(Bytes &bytes, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
}

Bytes nextRecord(std::span<const uint8_t> input, size_t &position) {
  Bytes record;
  bool last = false;
  while (!last && position < input.size()) {
    const size_t markBytes = std::min<size_t>(4, input.size() - position);
    record.insert(record.end(), input.begin() + static_cast<std::ptrdiff_t>(position),
                  input.begin() + static_cast<std::ptrdiff_t>(position + markBytes));
    position += markBytes;
    if (markBytes < 4) break;
    const uint32_t mark = wordAt(record.data() + record.size() - 4);
    last = (mark & 0x80000000u) != 0;
    const size_t fragment = std::min<size_t>(mark & 0x7FFFFFFFu, input.size() - position);
    record.insert(record.end(), input.begin() + static_cast<std::ptrdiff_t>(position),
                  input.begin() + static_cast<std::ptrdiff_t>(position + fragment));
    position += fragment;
  }
  return record;
}

void patchXid(Bytes &record, uint32_t xid) {
  size_t at = 0;
  size_t body = 0;  // body bytes passed so far
  while (at + 4 <= record.size() && body < 4) {
    const size_t fragment = wordAt(record.data() + at) & 0x7FFFFFFFu;
    at += 4;
    for (size_t i = 0; i < fragment && at < record.size(); ++i, ++at, ++body) {
      if (body < 4) record[at] = static_cast<uint8_t>(xid >> (24 - 8 * body));
    }
  }
}

Bytes acceptedReply(uint32_t xid, std::span<const uint32_t> results) {
  Bytes reply;
  appendWord(reply, 0x80000000u | static_cast<uint32_t>(24 + 4 * results.size()));
  for (uint32_t word : {xid, 1u, 0u, 0u, 0u, 0u}) appendWord(reply, word);
  for (uint32_t word : results) appendWord(reply, word);
  return reply;
}

uint32_t callXid(const Bytes &call) { return call.size() >= 8 ? wordAt(call.data() + 4) : 0; }

Responder repliesFrom(std::span<const uint8_t> replies, bool patch) {
  auto position = std::make_shared<size_t>(0);
  return [replies, patch, position](const Bytes &call, Bytes &reply, bool &last) {
    reply = nextRecord(replies, *position);
    last = *position >= replies.size();
    if (reply.empty()) return false;
    if (patch) patchXid(reply, callXid(call));
    return true;
  };
}

Responder acceptEvery() {
  return [](const Bytes &call, Bytes &reply, bool &last) {
    const uint32_t status[] = {0};
    reply = acceptedReply(callXid(call), status);
    last = false;
    return true;
  };
}

namespace {

// The longest call record the library sends: its call buffer less the mark.
constexpr size_t kMaxCallLength = 1196 - 4;
// Calls kept per peer for the target's checks.
constexpr size_t kMaxKeptCalls = 4096;
// A stream up to this long is written at once: the socket holds it.
constexpr size_t kMaxHeldStream = 32768;

bool readExact(int fd, uint8_t *into, size_t count) {
  while (count > 0) {
    const ssize_t n = recv(fd, into, count, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const uint8_t *data, size_t count) {
  while (count > 0) {
    const ssize_t n = send(fd, data, count, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Reads one call record. Every call the library sends is one record of one
// fragment: a header of ten words and the arguments, a whole number of
// words, within the call buffer. False when the library's end closed.
bool readCall(int fd, Bytes &call) {
  call.assign(4, 0);
  if (!readExact(fd, call.data(), 4)) return false;
  const uint32_t mark = wordAt(call.data());
  const size_t length = mark & 0x7FFFFFFFu;
  FUZZ_CHECK((mark & 0x80000000u) != 0);
  FUZZ_CHECK(length >= 40 && length <= kMaxCallLength && length % 4 == 0);
  call.resize(4 + length);
  if (!readExact(fd, call.data() + 4, length)) return false;
  FUZZ_CHECK(wordAt(call.data() + 8) == 0);   // a call
  FUZZ_CHECK(wordAt(call.data() + 12) == 2);  // RPC version 2
  return true;
}

void makePair(int (&fds)[2]) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    std::perror("socketpair");
    std::abort();
  }
}

struct ScratchDirectory {
  std::string path;
  ScratchDirectory() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/lanrpc-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// A thread of the harness's own that runs one job at a time: peers and
// writers run on these, started once and reused by every input (a thread
// started for each input costs more than the input).
class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void start(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = std::move(job);
      done_ = false;
    }
    wake_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finished_.wait(lock, [this] { return done_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || job_; });
      if (!job_) return;
      std::function<void()> job = std::move(job_);
      job_ = nullptr;
      lock.unlock();
      job();
      job = nullptr;  // what it holds goes with the input, not after it
      lock.lock();
      done_ = true;
      finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::function<void()> job_;
  bool done_ = true;
  bool stopping_ = false;
  std::thread thread_;
};

// The workers, and which of them are taken by the current input.
struct WorkerPool {
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<bool> taken;
  Worker *take() {
    for (size_t i = 0; i < workers.size(); ++i) {
      if (!taken[i]) {
        taken[i] = true;
        return workers[i].get();
      }
    }
    workers.push_back(std::make_unique<Worker>());
    taken.push_back(true);
    return workers.back().get();
  }
  void release(Worker *worker) {
    for (size_t i = 0; i < workers.size(); ++i)
      if (workers[i].get() == worker) taken[i] = false;
  }
};

WorkerPool &pool() {
  static WorkerPool instance;
  return instance;
}

// Writes `bytes` into `fd` and shuts its sending side down, unless held
// open. A stream the socket holds is written at once; a longer one by a
// worker (`writer`), while the library reads.
void writeStream(int fd, std::span<const uint8_t> bytes, bool holdOpen, Worker *&writer) {
  if (bytes.size() <= kMaxHeldStream) {
    const int room = 4 * static_cast<int>(kMaxHeldStream);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    // A listener that ends the channel early makes the rest fail: no matter.
    writeAll(fd, bytes.data(), bytes.size());
    if (!holdOpen) shutdown(fd, SHUT_WR);
    return;
  }
  writer = pool().take();
  writer->start([fd, data = Bytes(bytes.begin(), bytes.end())] {
    writeAll(fd, data.data(), data.size());
    shutdown(fd, SHUT_WR);
  });
}

bool guardChecked = false;

}  // namespace

const char *scratchDirectory() {
  static ScratchDirectory directory;
  return directory.path.c_str();
}

size_t openDescriptors() {
  size_t count = 0;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr) return 0;
  while (const dirent *entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count;
}

void resetLibrary() {
  lanrpc::Session &session = lanrpc::defaultSession();
  lanrpc::closeInterruptChannel();
  session.setSrqHandler({});
  // A channel still open here is none the session installed: close it.
  for (int i = 0; i < lanrpc::kChannelCount; ++i) {
    if (session.channel(i) != -1) {
      ::close(session.channel(i));
      session.channel(i) = -1;
    }
    session.opened[i] = -1;
  }
  session.eth488Open = false;
  session.connectionBroken = false;
  session.ifLink = -1;
  session.useIfName = false;
  session.gpibIfName[0] = '\0';
  session.closeWhenCallbackReturns = false;
  session.last.reset();
  while (lanrpc::platform::cleanup() == 0) {
  }
  session.winsockStarted = false;
  session.xid = kStartXid;
  setReplyTimeout(kReplyTimeoutMs);
}

void installAsOwnChannel(int32_t &channel, int fd) {
  channel = fd;
  lanrpc::Session &session = lanrpc::defaultSession();
  for (int i = 0; i < lanrpc::kChannelCount; ++i) {
    if (&session.channel(i) == &channel) {
      // As the library's own channel: closed by the library on a fault,
      // its receives bounded like every channel's.
      session.opened[i] = fd;
      lanrpc::platform::setReceiveBound(fd, session.replyTimeoutMs);
    }
  }
}

struct Session::Peer {
  int32_t *channel = nullptr;  // the channel the library end is installed as
  bool listenerOwnsEnd = false;
  bool answers = false;  // started by serve()
  int libraryEnd = -1;
  int peerEnd = -1;
  Worker *worker = nullptr;  // runs the peer or writer, if any
  std::vector<Bytes> calls;
};

Session::Session() {
  if (!guardChecked) {
    checkNetworkGuard();
    guardChecked = true;
  }
  resetLibrary();
  openAtStart_ = openDescriptors();
}

Session::~Session() { finish(); }

void Session::serve(int32_t &channel, Responder respond, bool holdOpen) {
  auto peer = std::make_unique<Peer>();
  int fds[2];
  makePair(fds);
  peer->channel = &channel;
  peer->answers = true;
  peer->libraryEnd = fds[0];
  peer->peerEnd = fds[1];
  installAsOwnChannel(channel, fds[0]);
  Peer *self = peer.get();
  peer->worker = pool().take();
  peer->worker->start([self, respond = std::move(respond), holdOpen] {
    bool answering = true;
    // No more answers: the library reads the end of the stream at once,
    // or, held open, waits out its reply bound.
    auto stopAnswering = [&] {
      answering = false;
      if (!holdOpen) shutdown(self->peerEnd, SHUT_WR);
    };
    Bytes call;
    while (readCall(self->peerEnd, call)) {
      if (self->calls.size() < kMaxKeptCalls) self->calls.push_back(call);
      if (!answering) continue;
      Bytes reply;
      bool last = false;
      if (!respond(call, reply, last)) {
        stopAnswering();
        continue;
      }
      if (!writeAll(self->peerEnd, reply.data(), reply.size())) break;
      if (last) stopAnswering();
    }
    shutdown(self->peerEnd, SHUT_RDWR);
  });
  peers_.push_back(std::move(peer));
}

void Session::hold(int32_t &channel) {
  auto peer = std::make_unique<Peer>();
  int fds[2];
  makePair(fds);
  peer->channel = &channel;
  peer->libraryEnd = fds[0];
  peer->peerEnd = fds[1];
  installAsOwnChannel(channel, fds[0]);
  peers_.push_back(std::move(peer));
}

int32_t Session::feed(std::span<const uint8_t> bytes, int32_t *channel, bool holdOpen) {
  auto peer = std::make_unique<Peer>();
  int fds[2];
  makePair(fds);
  peer->channel = channel;
  peer->libraryEnd = fds[0];
  peer->peerEnd = fds[1];
  if (channel != nullptr) installAsOwnChannel(*channel, fds[0]);
  writeStream(peer->peerEnd, bytes, holdOpen, peer->worker);
  peers_.push_back(std::move(peer));
  return fds[0];
}

bool Session::startInterruptChannel(std::span<const uint8_t> bytes, bool holdOpen) {
  int fds[2];
  makePair(fds);
  lanrpc::defaultSession().intrSock.store(fds[0]);
  if (!lanrpc::startListener(fds[0])) {
    lanrpc::defaultSession().intrSock.store(-1);
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  auto peer = std::make_unique<Peer>();
  peer->listenerOwnsEnd = true;
  peer->libraryEnd = fds[0];
  peer->peerEnd = fds[1];
  writeStream(peer->peerEnd, bytes, holdOpen, peer->worker);
  peers_.push_back(std::move(peer));
  return true;
}

void Session::awaitListenerEnd() { lanrpc::reapListener(); }

void Session::markConnected() { lanrpc::defaultSession().eth488Open = true; }

void Session::finish() {
  if (finished_) return;
  finished_ = true;
  // The listener first: taking its socket out of intrSock wakes it, and it
  // is waited for; its socket is closed by whoever took it.
  lanrpc::closeInterruptChannel();
  // The library's ends: a channel that still holds the end installed is
  // closed here; one the library closed (and set to -1) is not touched
  // again. An end handed over without a channel is the session's to close.
  for (auto &peer : peers_) {
    if (peer->listenerOwnsEnd) continue;
    if (peer->channel == nullptr) {
      ::close(peer->libraryEnd);
    } else if (*peer->channel == peer->libraryEnd) {
      ::close(peer->libraryEnd);
      *peer->channel = -1;
    }
  }
  // Every peer now sees its end closed and stops.
  for (auto &peer : peers_) {
    if (peer->worker != nullptr) {
      peer->worker->wait();
      pool().release(peer->worker);
    }
    ::close(peer->peerEnd);
  }
  resetLibrary();
  const size_t open = openDescriptors();
  if (open != openAtStart_) {
    std::fprintf(stderr, "descriptors open: %zu at the start of the input, %zu after it\n", openAtStart_, open);
    FUZZ_CHECK(open == openAtStart_);
  }
}

const std::vector<Bytes> &Session::calls(size_t index) const {
  size_t served = 0;
  for (const auto &peer : peers_) {
    if (!peer->answers) continue;
    if (served++ == index) return peer->calls;
  }
  static const std::vector<Bytes> none;
  return none;
}

}  // namespace fuzz
