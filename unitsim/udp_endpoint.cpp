#include "udp_endpoint.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

namespace unitsim {

namespace {
constexpr size_t kMaxDatagram = 65536;
constexpr int kMaxPerEvent = 64;
} // namespace

void UdpEndpoint::onReadable()
{
    std::vector<uint8_t> buffer(kMaxDatagram);
    for (int i = 0; i < kMaxPerEvent; ++i) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &fromLength);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return;
        const std::span<const uint8_t> datagram(buffer.data(), static_cast<size_t>(n));
        log_.record(channel_, datagram);
        const ReplyPlan plan = processor_.process(datagram, 0, channel_);
        // Datagrams have no record marks and no connection: the faults that
        // work on those leave the call unanswered (stopping to read included:
        // the socket is shared by every client), a fragmented reply goes out
        // whole and each copy of a repeated one as a datagram of its own.
        for (size_t copy = 0; plan.action == ReplyPlan::Action::Send && copy < plan.copies; ++copy)
            ::sendto(fd_, plan.message.data(), plan.message.size(), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr *>(&from), fromLength);
        if (plan.cutPowerAfter)
            cutPower();
    }
}

} // namespace unitsim
