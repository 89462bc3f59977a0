// A simulated unit in a namespace of the test's own, with the gateway
// connection open and one link to its interface; and the bytes a test
// expects the unit to have received.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "lanrpc.h"
#include "sim_unit.hpp"

namespace testlink {

using testsupport::ReceivedRecord;

// Big-endian words and raw bytes, as a call's arguments are laid out.
class Bytes {
 public:
  Bytes &word(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(value >> shift));
    return *this;
  }
  Bytes &words(std::initializer_list<uint32_t> values) {
    for (uint32_t value : values) word(value);
    return *this;
  }
  Bytes &raw(std::initializer_list<uint8_t> values) {
    bytes_.insert(bytes_.end(), values.begin(), values.end());
    return *this;
  }
  Bytes &text(const std::string &chars) {
    bytes_.insert(bytes_.end(), chars.begin(), chars.end());
    return *this;
  }
  // Zero bytes up to a total of `size`.
  Bytes &padTo(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
    return *this;
  }
  const std::vector<uint8_t> &bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The arguments of a call record: everything after the 44-byte header.
inline std::vector<uint8_t> argumentsOf(const ReceivedRecord &record) {
  if (record.bytes.size() < 44) return {};
  return {record.bytes.begin() + 44, record.bytes.end()};
}

// Sends one command line as the updater does (the text and a line feed,
// with end) and, for a query, reads the reply once up to its line feed.
// The first failing status goes to `status`; the reply without its line feed
// is returned.
inline std::string command(int32_t lid, const std::string &line, int32_t *status = nullptr) {
  int32_t result = device_write(lid, LANRPC_FLAG_END, (line + "\n").c_str());
  std::string reply;
  if (result == 0 && line.find('?') != std::string::npos) {
    char buffer[1024];
    int32_t count = sizeof buffer;
    result = device_read(lid, LANRPC_FLAG_TERMCHRSET, buffer, &count, '\n');
    reply.assign(buffer, static_cast<size_t>(count));
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  }
  if (status != nullptr) *status = result;
  else EXPECT_EQ(result, 0) << line;
  return reply;
}

// Opens the gateway connection again and links to the interface, retrying
// while the unit is away after a reboot (bounded); the new link id, 0 if none.
inline int32_t relink(std::chrono::milliseconds within = std::chrono::seconds(5)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    disconnectEth488();
    int32_t first = 0;
    int32_t lid = 0;
    if (create_link("127.0.0.1", 0, 0, 0, &first) == 0 && create_link("", 0, 0, 0, &lid) == 0) return lid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

class LinkedUnit {
 public:
  explicit LinkedUnit(std::vector<std::string> args = {}) : unit_(std::move(args)) {
    if (!net_.ok() || !unit_.ready()) return;
    EXPECT_EQ(create_link("127.0.0.1", 0, 0, 0, &lid_), 0);
  }
  ~LinkedUnit() { disconnectEth488(); }
  LinkedUnit(const LinkedUnit &) = delete;
  LinkedUnit &operator=(const LinkedUnit &) = delete;

  bool ready() const { return net_.ok() && unit_.ready() && lid_ != 0; }
  int32_t lid() const { return lid_; }
  testsupport::SimUnit &unit() { return unit_; }
  testsupport::NetnsSandbox &net() { return net_; }

  size_t count(const std::string &channel) const { return unit_.received(channel).size(); }
  // The last call record received on `channel` (empty when none).
  ReceivedRecord last(const std::string &channel) const {
    auto records = unit_.received(channel);
    return records.empty() ? ReceivedRecord{} : records.back();
  }

 private:
  testsupport::NetnsSandbox net_;
  testsupport::SimUnit unit_;
  int32_t lid_ = 0;
};

}  // namespace testlink
