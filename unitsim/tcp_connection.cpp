#include "tcp_connection.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace unitsim {

namespace {
constexpr size_t kMaxRecordBytes = 64 * 1024;
constexpr size_t kReadChunk = 4096;
constexpr size_t kMaxReadPerEvent = 256 * 1024;
constexpr auto kFragmentPause = std::chrono::milliseconds(20);
// How long the answer that comes before a power cut may take to go out.
constexpr auto kSendNowLimit = std::chrono::milliseconds(1000);
} // namespace

TcpConnection::TcpConnection(ConnectionId id, int fd, std::string channel, EventLoop &loop,
                             CallProcessor &processor, CallLog &log, std::function<void()> wake)
    : id_(id), fd_(fd), channel_(std::move(channel)), loop_(loop), processor_(processor), log_(log),
      wake_(std::move(wake)), assembler_(kMaxRecordBytes)
{
}

TcpConnection::~TcpConnection() { closeNow(); }

void TcpConnection::onEvents(short revents)
{
    if (fd_ >= 0 && (revents & POLLOUT))
        flush();
    if (fd_ < 0)
        return;
    if (stopped_) {
        // Nothing is read any more; only the peer's end closes the connection.
        if (revents & (POLLRDHUP | POLLHUP | POLLERR))
            closeNow();
        return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR))
        readAvailable();
}

void TcpConnection::onTimer()
{
    timer_.reset();
    flush();
}

void TcpConnection::readAvailable()
{
    if (closing_) {
        // Only the end of the connection matters now.
        uint8_t sink[kReadChunk];
        const ssize_t n = ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closeNow();
        return;
    }
    size_t total = 0;
    while (fd_ >= 0 && !closing_ && !stopped_ && total < kMaxReadPerEvent) {
        uint8_t buffer[kReadChunk];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            closeNow();
            return;
        }
        total += static_cast<size_t>(n);
        std::vector<Record> records;
        const bool ok = assembler_.feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)), records);
        for (const Record &record : records) {
            if (closing_ || stopped_ || fd_ < 0)
                break;
            handle(record);
        }
        if (!ok) {
            closeNow(); // a record past the limit: no way to find the next one
            return;
        }
    }
}

void TcpConnection::handle(const Record &record)
{
    log_.record(channel_, record.raw);
    const ReplyPlan plan = processor_.process(record.message, id_, channel_);
    carryOut(plan);
    if (plan.cutPowerAfter) {
        sendNow();
        cutPower();
    }
}

void TcpConnection::carryOut(const ReplyPlan &plan)
{
    const auto now = Clock::now();
    switch (plan.action) {
    case ReplyPlan::Action::Silent:
        return;
    case ReplyPlan::Action::Close:
        enqueue({}, now, true);
        return;
    case ReplyPlan::Action::StopReading:
        stopped_ = true;
        updateInterest();
        return;
    case ReplyPlan::Action::MarkThenClose: {
        std::vector<uint8_t> framed = frameRecord(plan.message);
        framed.resize(4);
        enqueue(std::move(framed), now, true);
        return;
    }
    case ReplyPlan::Action::Send:
        break;
    }
    Clock::time_point due = now;
    for (size_t copy = 0; copy < plan.copies; ++copy) {
        if (plan.fragments <= 1) {
            enqueue(frameRecord(plan.message), due, false);
            continue;
        }
        for (auto &fragment : frameFragments(plan.message, plan.fragments)) {
            enqueue(std::move(fragment), due, false);
            due += kFragmentPause;
        }
    }
}

void TcpConnection::enqueue(std::vector<uint8_t> bytes, Clock::time_point notBefore, bool closeAfter)
{
    if (!out_.empty() && out_.back().notBefore > notBefore)
        notBefore = out_.back().notBefore; // keep order behind paced output
    out_.push_back(Chunk{std::move(bytes), 0, notBefore, closeAfter});
    if (closeAfter)
        closing_ = true;
    flush();
}

void TcpConnection::flush()
{
    while (fd_ >= 0 && !out_.empty()) {
        Chunk &chunk = out_.front();
        if (chunk.notBefore > Clock::now()) {
            if (!timer_)
                timer_ = loop_.addTimer(chunk.notBefore, wake_);
            break;
        }
        while (chunk.sent < chunk.bytes.size()) {
            const ssize_t n = ::send(fd_, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                updateInterest();
                return;
            }
            if (n <= 0) {
                closeNow();
                return;
            }
            chunk.sent += static_cast<size_t>(n);
        }
        const bool closeAfter = chunk.closeAfter;
        out_.pop_front();
        if (closeAfter) {
            closeNow();
            return;
        }
    }
    updateInterest();
}

void TcpConnection::sendNow()
{
    const auto deadline = Clock::now() + kSendNowLimit;
    for (Chunk &chunk : out_) {
        while (fd_ >= 0 && chunk.sent < chunk.bytes.size()) {
            const ssize_t n = ::send(fd_, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                chunk.sent += static_cast<size_t>(n);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (n < 0 && errno == EINTR)
                continue;
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || left.count() <= 0)
                return;
            pollfd writable{fd_, POLLOUT, 0};
            ::poll(&writable, 1, static_cast<int>(left.count()));
        }
    }
    // Take in what the peer already sent: the socket then ends with what was
    // queued and an orderly end of stream, not a reset that may take the
    // answer with it.
    uint8_t sink[kReadChunk];
    for (int i = 0; fd_ >= 0 && i < 16 && ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
}

void TcpConnection::updateInterest()
{
    if (fd_ < 0)
        return;
    // A stopped connection still hears the peer's end (POLLRDHUP), and only
    // that, so a full receive buffer does not wake the loop again and again.
    short events = stopped_ ? POLLRDHUP : POLLIN;
    if (!out_.empty() && out_.front().notBefore <= Clock::now())
        events |= POLLOUT;
    loop_.setEvents(fd_, events);
}

void TcpConnection::closeNow()
{
    if (fd_ < 0)
        return;
    if (timer_)
        loop_.cancelTimer(*timer_);
    timer_.reset();
    // Take in what the peer already sent, so that closing sends an orderly
    // end of stream rather than a reset.
    uint8_t sink[kReadChunk];
    for (int i = 0; i < 16 && ::recv(fd_, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    loop_.unwatch(fd_);
    ::close(fd_);
    fd_ = -1;
    out_.clear();
}

} // namespace unitsim
