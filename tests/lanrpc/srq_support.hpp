// What service-request tests share: the host name the library looks its
// own address up by, and a callback that records every request it gets.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lanrpc.h"

namespace srqtest {

using namespace std::chrono_literals;

// Gives the test process a host name of its own (in a UTS namespace of
// its own), so that the library's look-up of its own address gives what
// the test wants: "localhost" for 127.0.0.1 everywhere.
inline bool useHostName(const char *name) {
  if (unshare(CLONE_NEWUTS) != 0) {
    ADD_FAILURE() << "unshare(CLONE_NEWUTS): " << std::strerror(errno);
    return false;
  }
  if (sethostname(name, std::strlen(name)) != 0) {
    ADD_FAILURE() << "sethostname: " << std::strerror(errno);
    return false;
  }
  return true;
}

// Standard output turned into a pipe the test reads, so that it can wait
// for what the library prints on another thread.
class StdoutPipe {
 public:
  StdoutPipe() {
    std::fflush(stdout);
    if (pipe2(ends_, O_CLOEXEC) != 0) return;
    saved_ = dup(STDOUT_FILENO);
    dup2(ends_[1], STDOUT_FILENO);
  }
  ~StdoutPipe() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
    for (int end : ends_)
      if (end >= 0) close(end);
  }
  StdoutPipe(const StdoutPipe &) = delete;
  StdoutPipe &operator=(const StdoutPipe &) = delete;

  // What was printed, read until `expected` has come whole or the wait
  // ends; whatever arrived.
  std::string read(const std::string &expected, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text_.size() < expected.size()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd wait{ends_[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) != 1) break;
      char chunk[256];
      const ssize_t n = ::read(ends_[0], chunk, sizeof chunk);
      if (n <= 0) break;
      text_.append(chunk, static_cast<size_t>(n));
    }
    std::string taken = text_.substr(0, std::min(text_.size(), expected.size()));
    text_.erase(0, taken.size());
    return taken;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
  std::string text_;
};

// Every handle the callback was given, in order; filled on the library's
// listener thread, read on the test's.
class SrqLog {
 public:
  static void LANRPC_CALL callback(const char *handle, int32_t length) {
    // Notified under the lock: once a waiter sees the request, this thread
    // is done with the condition variable.
    std::lock_guard<std::mutex> lock(mutex_);
    handles_.emplace_back(handle, static_cast<size_t>(length < 0 ? 0 : length));
    lengths_.push_back(length);
    changed_.notify_all();
  }

  // Waits (bounded) until `count` requests have arrived in all.
  static bool waitFor(size_t count, std::chrono::milliseconds timeout = 5s) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [count] { return handles_.size() >= count; });
  }
  static std::vector<std::string> handles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_;
  }
  static std::vector<int32_t> lengths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lengths_;
  }

 private:
  static inline std::mutex mutex_;
  static inline std::condition_variable changed_;
  static inline std::vector<std::string> handles_;
  static inline std::vector<int32_t> lengths_;
};

}  // namespace srqtest
