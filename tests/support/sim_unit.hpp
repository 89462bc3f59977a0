// The simulated unit as a child process of a test, and what it received.
#pragma once

#include "netns.hpp"
#include "process.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// The big-endian word at `offset`; a failed expectation (and 0) if the
// bytes end before it.
uint32_t wordAt(std::span<const uint8_t> bytes, size_t offset);

// One call record as the unit logged it: its channel (pmap-tcp, pmap-udp,
// core, abort, config) and every byte of it, record marks included (a UDP
// datagram has none).
struct ReceivedRecord {
    std::string channel;
    std::vector<uint8_t> bytes;

    uint32_t word(size_t offset) const { return wordAt(bytes, offset); }
    // For TCP records of one fragment: the call header fields.
    uint32_t xid() const { return word(4); }
    uint32_t program() const { return word(16); }
    uint32_t procedure() const { return word(24); }
};

// Starts unitsim with `args` (plus --log to a file of its own) in `ns`, or
// in the calling thread's namespace, and waits up to 5 s for it to be ready.
// The destructor stops it (SIGTERM, then SIGKILL) and removes the log.
//
//   NetnsSandbox net;
//   SimUnit unit({"--no-config", "--fault", "silence:core:10"});
//   ASSERT_TRUE(unit.ready()) << unit.error();
class SimUnit {
public:
    explicit SimUnit(std::vector<std::string> args = {}, const Netns *ns = nullptr);
    ~SimUnit();
    SimUnit(const SimUnit &) = delete;
    SimUnit &operator=(const SimUnit &) = delete;

    bool ready() const { return ready_; }
    const std::string &error() const { return error_; }
    pid_t pid() const { return process_.pid(); }
    const std::string &logPath() const { return logPath_; }

    // Every call record received so far, in order; optionally of one channel.
    std::vector<ReceivedRecord> received() const;
    std::vector<ReceivedRecord> received(std::string_view channel) const;
    // Waits (bounded) until at least `count` records have been received.
    bool waitReceived(size_t count, std::chrono::milliseconds timeout = 2s) const;

    // Stops the unit now; its wait status (a clean stop exits with 0).
    int stop() { return process_.stop(); }
    // Cuts the unit's power from outside: SIGKILL, so that it writes nothing
    // more. Its end then fails no test. Its wait status.
    int kill();
    // Waits up to `timeout` for the unit to end by itself (a power cut it was
    // told to make); its wait status if it did.
    std::optional<int> waitEnded(std::chrono::milliseconds timeout) { return process_.wait(timeout); }

private:
    Process process_;
    std::string logPath_;
    std::string error_;
    bool ready_ = false;
    bool killed_ = false;
};

} // namespace testsupport
