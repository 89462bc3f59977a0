// What the tests of the session exports share: a session that closes
// itself, a simulated unit with a session to it, one command line sent and
// its reply read, the unit's call records checked for shape, and the
// process's open descriptors.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace sessiontest {

using testsupport::NetnsSandbox;
using testsupport::ReceivedRecord;
using testsupport::SimUnit;

struct SessionCloser {
  void operator()(lanrpc_session *session) const { lanrpc_close(session); }
};
using SessionPtr = std::unique_ptr<lanrpc_session, SessionCloser>;

constexpr uint32_t kPortmapProgram = 100000;
constexpr uint32_t kCoreProgram = 395183;
constexpr uint32_t kConfigProgram = 1515151515;

// The unit's identification with unitsim's default identity.
constexpr char kDefaultIdn[] = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";

inline lanrpc_options optionsWith(int32_t replyTimeoutMs = 0, const char *bindInterface = nullptr) {
  lanrpc_options options{};
  options.size = sizeof options;
  options.reply_timeout_ms = replyTimeoutMs;
  options.bind_interface = bindInterface;
  return options;
}

// Opens a session to host; the family's code goes to `code`.
inline SessionPtr openSession(const std::string &host, const lanrpc_options &options, int32_t &code) {
  lanrpc_session *session = nullptr;
  code = lanrpc_open(host.c_str(), &options, &session);
  return SessionPtr(session);
}

// Sends one command line (with its line feed and the end indicator) and,
// for a query, reads the reply up to its line feed, which is dropped. The
// first failing code goes to `code`.
inline std::string query(lanrpc_session *session, int32_t lid, const std::string &line, int32_t &code) {
  const std::string text = line + "\n";
  int32_t written = -1;
  code = lanrpc_write(session, lid, text.data(), static_cast<int32_t>(text.size()), LANRPC_FLAG_END, &written);
  if (code != LANRPC_OK) return {};
  if (written != static_cast<int32_t>(text.size())) {
    ADD_FAILURE() << "the device took " << written << " of " << text.size() << " bytes";
  }
  if (line.find('?') == std::string::npos) return {};
  char reply[512];
  int32_t count = -1;
  code = lanrpc_read(session, lid, reply, sizeof reply, LANRPC_FLAG_TERMCHRSET, '\n', &count, nullptr);
  if (code != LANRPC_OK) return {};
  std::string answer(reply, static_cast<size_t>(count));
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

// A unit in the test's own namespace (on 127.0.0.1) and a session to it.
class SessionUnit {
 public:
  explicit SessionUnit(std::vector<std::string> args = {}, lanrpc_options options = optionsWith())
      : unit_(std::move(args)) {
    if (!net_.ok() || !unit_.ready()) return;
    int32_t code = 0;
    session_ = openSession("127.0.0.1", options, code);
    EXPECT_EQ(code, LANRPC_OK) << lanrpc_strerror(code);
  }
  SessionUnit(const SessionUnit &) = delete;
  SessionUnit &operator=(const SessionUnit &) = delete;

  bool ready() const { return session_ != nullptr; }
  lanrpc_session *session() const { return session_.get(); }
  // Closes the session now (the destructor then has nothing to close).
  void close() { session_.reset(); }
  // Hands the session over to a caller who closes it.
  lanrpc_session *release() { return session_.release(); }
  SimUnit &unit() { return unit_; }
  NetnsSandbox &net() { return net_; }

  // A link to the gateway's interface; 0 (and a failure) if none.
  int32_t link() {
    int32_t lid = 0;
    const int32_t code = lanrpc_link(session(), 0, 0, 0, &lid);
    EXPECT_EQ(code, LANRPC_OK) << lanrpc_strerror(code);
    return code == LANRPC_OK ? lid : 0;
  }

 private:
  NetnsSandbox net_;
  SimUnit unit_;
  SessionPtr session_;
};

// The procedures each program's calls may name.
inline bool knownProcedure(uint32_t program, uint32_t procedure) {
  switch (program) {
    case kPortmapProgram: return procedure == 3;
    case kCoreProgram: return (procedure >= 10 && procedure <= 20) || procedure == 22 || procedure == 23 ||
                              procedure == 25 || procedure == 26;
    case kConfigProgram: return (procedure >= 1 && procedure <= 29) || (procedure >= 10001 && procedure <= 10003);
  }
  return false;
}

// Checks that a call record the unit received over TCP is one whole,
// well-formed call: one last fragment whose mark gives the record's size,
// a call of RPC version 2 with null credentials, a program that belongs on
// its channel and a procedure of that program.
inline void expectWellFormed(const ReceivedRecord &record) {
  SCOPED_TRACE(record.channel);
  ASSERT_GE(record.bytes.size(), 44u);
  const uint32_t mark = record.word(0);
  EXPECT_NE(mark & 0x80000000u, 0u) << "one fragment, the last";
  EXPECT_EQ((mark & 0x7FFFFFFFu) + 4, record.bytes.size());
  EXPECT_EQ(record.word(8), 0u) << "a call";
  EXPECT_EQ(record.word(12), 2u) << "RPC version";
  const uint32_t expected = record.channel == "pmap-tcp" ? kPortmapProgram
                            : record.channel == "core"   ? kCoreProgram
                            : record.channel == "config" ? kConfigProgram
                                                         : 0;
  EXPECT_EQ(record.program(), expected);
  EXPECT_TRUE(knownProcedure(record.program(), record.procedure())) << "procedure " << record.procedure();
  for (size_t offset : {28u, 32u, 36u, 40u}) EXPECT_EQ(record.word(offset), 0u) << "null credentials at " << offset;
}

// Lines that a callback of the library hands over, from whatever thread:
// trace lines, or the handles of service requests.
class Lines {
 public:
  static void LANRPC_CALL trace(void *context, const char *line) { static_cast<Lines *>(context)->add(line); }
  static void LANRPC_CALL request(void *context, const char *handle, int32_t length) {
    static_cast<Lines *>(context)->add(std::string(handle, static_cast<size_t>(length < 0 ? 0 : length)));
  }

  void add(std::string line) {
    // Notified under the lock: once a waiter sees the line, the callback's
    // thread is done with this object.
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_.size();
  }
  // Waits (bounded) until `count` lines have come in all.
  bool waitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return lines_.size() >= count; });
  }
  // Waits (bounded) for a line that contains `text`.
  bool waitForText(const std::string &text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      for (const std::string &line : lines_)
        if (line.find(text) != std::string::npos) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;
};

inline size_t openDescriptors() {
  size_t count = 0;
  if (DIR *dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace sessiontest
