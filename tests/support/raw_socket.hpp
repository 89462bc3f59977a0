// Plain sockets for tests that speak to a server byte by byte, every wait
// bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

enum class ReadStatus { Ok, Closed, Timeout, Error };

class RawTcp {
public:
    RawTcp() = default;
    ~RawTcp();
    RawTcp(const RawTcp &) = delete;
    RawTcp &operator=(const RawTcp &) = delete;

    // Connects to an IPv4 address; false if refused or not done in time.
    bool connect(const std::string &address, uint16_t port, std::chrono::milliseconds timeout = 2s);
    bool send(std::span<const uint8_t> bytes);
    // Exactly `count` bytes, appended to `out` (what did arrive is kept).
    ReadStatus readExact(size_t count, std::vector<uint8_t> &out, std::chrono::milliseconds timeout = 2s);
    // One whole record: the fragment bodies joined into `message`; the raw
    // fragments (mark included) into `fragments` when given. Records over
    // 1 MiB count as an error.
    ReadStatus readRecord(std::vector<uint8_t> &message, std::chrono::milliseconds timeout = 2s,
                          std::vector<std::vector<uint8_t>> *fragments = nullptr);
    // Whether the peer closes the connection within `timeout` (data still
    // arriving before the end is read and dropped).
    bool closedByPeer(std::chrono::milliseconds timeout = 2s);
    void close();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// Sends one datagram from a fresh socket and waits for one answer.
std::optional<std::vector<uint8_t>> udpExchange(const std::string &address, uint16_t port,
                                                std::span<const uint8_t> request,
                                                std::chrono::milliseconds timeout = 2s);

// Sends one datagram from a fresh socket and collects the answers: the first
// within `timeout`, each further one within `quiet` of the one before.
std::vector<std::vector<uint8_t>> udpAnswers(const std::string &address, uint16_t port,
                                             std::span<const uint8_t> request, std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds quiet);

} // namespace testsupport
