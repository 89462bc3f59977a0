/*
 * Receives UDP datagrams on a socket bound to the wildcard address and answers each one from the
 * local address and interface it arrived on. listen opens and binds the socket and registers
 * onReadable with the event loop. onReadable reads up to 64 waiting datagrams per wakeup, logs
 * each one and hands it to the call processor. It then sends the planned reply at once, or from a
 * loop timer once delay_ has passed. The IP_PKTINFO control data captured on receipt is copied
 * into an Answer and sent back in sendAnswer, so the reply leaves with the same local address and
 * interface the query reached.
 */
#include "broadcast_endpoint.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace unitsim {

namespace {

constexpr size_t kMaxDatagram = 65536;
// After 64 reads in one readable event, any datagrams still queued wait for the next POLLIN.
constexpr int kMaxPerEvent = 64;

// Held through a shared_ptr so that a delayed timer callback can keep the destination, source and
// message alive after onReadable has returned.
struct Answer {
    sockaddr_in to{};
    in_pktinfo from{}; // interface and local address to answer from
    std::vector<uint8_t> message;
};

void sendAnswer(int fd, const Answer &answer)
{
    iovec part{const_cast<uint8_t *>(answer.message.data()), answer.message.size()};
    alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = const_cast<sockaddr_in *>(&answer.to);
    message.msg_namelen = sizeof answer.to;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // Not null: control is sized with CMSG_SPACE for exactly one in_pktinfo. Only the interface
    // index and the local address are copied; ipi_addr stays zero.
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = answer.from.ipi_ifindex;
    info.ipi_spec_dst = answer.from.ipi_spec_dst;
    std::memcpy(CMSG_DATA(header), &info, sizeof info);
    ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

} // namespace

BroadcastEndpoint::~BroadcastEndpoint()
{
    // fd_ is -1 until listen creates a socket. It is unwatched before close so that the loop does
    // not keep polling the closed descriptor number.
    if (fd_ >= 0) {
        loop_.unwatch(fd_);
        ::close(fd_);
    }
}

bool BroadcastEndpoint::listen(uint16_t port, std::string &error)
{
    // The socket is created before any check. If a later step fails, fd_ keeps the open descriptor
    // and the destructor closes it.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // IP_PKTINFO makes each recvmsg report the arrival interface and destination address that
    // sendAnswer needs. SO_REUSEADDR lets the port be bound again while an earlier socket on it
    // lingers.
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        ::setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        // The || chain stops at the first failing call, so errno describes that call.
        error = std::string("broadcast answers on 0.0.0.0:") + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    loop_.watch(fd_, POLLIN, [this](short) { onReadable(); });
    return true;
}

void BroadcastEndpoint::onReadable()
{
    // One buffer is reused for every read in this event. 65536 bytes holds any UDP payload.
    std::vector<uint8_t> buffer(kMaxDatagram);
    for (int i = 0; i < kMaxPerEvent; ++i) {
        auto answer = std::make_shared<Answer>();
        iovec part{buffer.data(), buffer.size()};
        alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &answer->to;
        message.msg_namelen = sizeof answer->to;
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd_, &message, MSG_DONTWAIT);
        // An interrupted read is retried, but it still uses up one of the 64 iterations. EAGAIN or
        // any other error ends this round.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        // While not answering, datagrams are still read, so the queue empties, but they are
        // neither logged nor processed.
        if (!answering_)
            continue;
        // If no IP_PKTINFO header arrives, answer->from stays zeroed.
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                std::memcpy(&answer->from, CMSG_DATA(c), sizeof answer->from);

        const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(n));
        log_.record("pmap-udp", datagram);
        // UDP has no connection, so connection id 0 is passed.
        ReplyPlan plan = processor_.process(datagram, 0, "pmap-udp");
        // Silent, Close, MarkThenClose and StopReading all send nothing here, yet a power cut
        // planned for after the call still happens.
        if (plan.action != ReplyPlan::Action::Send) {
            if (plan.cutPowerAfter)
                cutPower();
            continue;
        }
        answer->message = std::move(plan.message);
        const bool cut = plan.cutPowerAfter;
        // A zero delay sends at once, and the power cut, if any, follows the send.
        if (delay_.count() == 0) {
            sendAnswer(fd_, *answer);
            if (cut)
                cutPower();
            continue;
        }
        // The timer captures the descriptor number and the shared Answer by value. With a 200 ms
        // delay, both the reply and any power cut happen 200 ms after receipt.
        loop_.addTimer(Clock::now() + delay_, [fd = fd_, answer, cut] {
            sendAnswer(fd, *answer);
            if (cut)
                cutPower();
        });
    }
}

} // namespace unitsim
