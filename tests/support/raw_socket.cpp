/*
 * Bounded-wait socket helpers for tests: a TCP client that connects, sends and reads with
 * deadlines, and one-shot UDP request helpers. Every wait goes through waitFor, which polls one
 * descriptor against an absolute steady-clock deadline, so retries after EINTR or after partial
 * transfers never stretch a call past its timeout. RawTcp owns one non-blocking descriptor:
 * connect replaces any earlier one, readRecord is built on readExact, and closedByPeer drains what
 * is left. udpExchange is udpAnswers with no quiet period, keeping only the first answer.
 */
#include "raw_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace testsupport {

namespace {

constexpr size_t kMaxRecord = 1 << 20;

using Deadline = std::chrono::steady_clock::time_point;

// The remaining time is clamped at 0, so a passed deadline makes poll an immediate check rather
// than a negative, endless wait.
int msLeft(Deadline deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

bool waitFor(int fd, short events, Deadline deadline)
{
    pollfd pfd{fd, events, 0};
    int ready;
    // Each retry after EINTR recomputes the time left, so interruptions do not extend the wait.
    do
        ready = ::poll(&pfd, 1, msLeft(deadline));
    while (ready < 0 && errno == EINTR);
    return ready > 0;
}

sockaddr_in ipv4(const std::string &address, uint16_t port)
{
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    return peer;
}

} // namespace

RawTcp::~RawTcp() { close(); }

void RawTcp::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RawTcp::connect(const std::string &address, uint16_t port, std::chrono::milliseconds timeout)
{
    close();
    // The socket is non-blocking so the connect can be bounded. It stays non-blocking, which is
    // why send and readExact handle EAGAIN.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return false;
    const sockaddr_in peer = ipv4(address, port);
    if (::connect(fd_, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        close();
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt finished. SO_ERROR then tells whether it succeeded: a
    // refused connection also becomes writable but reports a nonzero error.
    if (!waitFor(fd_, POLLOUT, std::chrono::steady_clock::now() + timeout) ||
        ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        close();
        return false;
    }
    return true;
}

bool RawTcp::send(std::span<const uint8_t> bytes)
{
    // One 2 s deadline covers the whole buffer, however many partial sends it takes.
    const Deadline deadline = std::chrono::steady_clock::now() + 2s;
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // With MSG_NOSIGNAL, writing to a connection the peer closed fails with an error instead
        // of raising SIGPIPE in the test process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(fd_, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return fd_ >= 0;
}

ReadStatus RawTcp::readExact(size_t count, std::vector<uint8_t> &out, std::chrono::milliseconds timeout)
{
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    while (count > 0) {
        if (fd_ < 0)
            return ReadStatus::Error;
        if (!waitFor(fd_, POLLIN, deadline))
            return ReadStatus::Timeout;
        uint8_t buffer[4096];
        // Asks for no more than the bytes still wanted, so later bytes stay queued for the next
        // read.
        const ssize_t n = ::recv(fd_, buffer, std::min(count, sizeof buffer), 0);
        if (n == 0)
            return ReadStatus::Closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return ReadStatus::Error;
        }
        out.insert(out.end(), buffer, buffer + n);
        count -= static_cast<size_t>(n);
    }
    return ReadStatus::Ok;
}

ReadStatus RawTcp::readRecord(std::vector<uint8_t> &message, std::chrono::milliseconds timeout,
                              std::vector<std::vector<uint8_t>> *fragments)
{
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    message.clear();
    for (;;) {
        std::vector<uint8_t> fragment;
        // fragment gets the 4-byte mark here and the body appended by the second readExact, so it
        // ends up as the raw fragment handed out. Both reads share the one overall deadline.
        ReadStatus status = readExact(4, fragment, std::chrono::milliseconds(msLeft(deadline)));
        if (status != ReadStatus::Ok)
            return status;
        const uint32_t mark = (uint32_t{fragment[0]} << 24) | (uint32_t{fragment[1]} << 16) |
                              (uint32_t{fragment[2]} << 8) | uint32_t{fragment[3]};
        // The low 31 bits give the body length, and the top bit marks the last fragment: mark
        // 0x8000001C means 28 bytes that end the record.
        const size_t length = mark & 0x7FFFFFFFU;
        // Checked before the body is read, counting bytes already joined, so an oversized length
        // is refused without reading it.
        if (message.size() + length > kMaxRecord)
            return ReadStatus::Error;
        status = readExact(length, fragment, std::chrono::milliseconds(msLeft(deadline)));
        if (status != ReadStatus::Ok)
            return status;
        message.insert(message.end(), fragment.begin() + 4, fragment.end());
        if (fragments)
            fragments->push_back(std::move(fragment));
        if (mark & 0x80000000U)
            return ReadStatus::Ok;
    }
}

bool RawTcp::closedByPeer(std::chrono::milliseconds timeout)
{
    const Deadline deadline = std::chrono::steady_clock::now() + timeout;
    // Arriving data is read and dropped. Only end of stream or a hard error counts as closed; a
    // timeout or no open socket gives false.
    while (fd_ >= 0 && waitFor(fd_, POLLIN, deadline)) {
        uint8_t buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return true;
    }
    return false;
}

std::optional<std::vector<uint8_t>> udpExchange(const std::string &address, uint16_t port,
                                                std::span<const uint8_t> request, std::chrono::milliseconds timeout)
{
    // With quiet 0, the first answer moves the deadline to now, so the loop ends at once after it.
    auto answers = udpAnswers(address, port, request, timeout, 0ms);
    if (answers.empty())
        return std::nullopt;
    return std::move(answers.front());
}

std::vector<std::vector<uint8_t>> udpAnswers(const std::string &address, uint16_t port,
                                             std::span<const uint8_t> request, std::chrono::milliseconds timeout,
                                             std::chrono::milliseconds quiet)
{
    std::vector<std::vector<uint8_t>> answers;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return answers;
    const sockaddr_in peer = ipv4(address, port);
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) !=
        static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return answers;
    }
    Deadline deadline = std::chrono::steady_clock::now() + timeout;
    while (waitFor(fd, POLLIN, deadline)) {
        std::vector<uint8_t> buffer(65536);
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0)
            break;
        buffer.resize(static_cast<size_t>(n));
        answers.push_back(std::move(buffer));
        // Each answer restarts the wait with quiet. With timeout 2000ms and quiet 300ms, answers
        // at 50ms and 200ms are both kept.
        deadline = std::chrono::steady_clock::now() + quiet;
    }
    ::close(fd);
    return answers;
}

} // namespace testsupport
