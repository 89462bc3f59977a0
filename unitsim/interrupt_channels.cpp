/*
 * Keeps one interrupt channel per core connection, keyed by the owner id, and one handle per link,
 * kept independently of the channels. raise follows a link's id through the LinkTable to its
 * connection's channel. It builds an RPC call carrying the handle, frames it as a record and
 * appends it to the channel's pending bytes. flush writes as much as the non-blocking socket takes
 * and asks the event loop for POLLOUT while bytes remain. onEvents finishes writes and discards
 * input, and close unwatches the socket, closes it and erases the channel.
 */
#include "interrupt_channels.hpp"

#include "programs/program_numbers.hpp"
#include "wire/record.hpp"
#include "wire/rpc_message.hpp"
#include "wire/xdr.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace unitsim {

namespace {

// The procedure number of the service-request call in the interrupt program.
constexpr uint32_t kDeviceIntrSrq = 30;
// Two seconds for a connection to complete.
constexpr int kConnectWaitMs = 2000;

// A connection to address:port made within the wait; non-blocking; -1 if
// none.
int connectTo(uint32_t address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr.s_addr = address;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
        pollfd wait{fd, POLLOUT, 0};
        int error = errno;
        // A poll that times out leaves error at EINPROGRESS, so the socket is closed and -1
        // returned. After poll reports writability, SO_ERROR gives the connection's own result.
        if (error == EINPROGRESS && ::poll(&wait, 1, kConnectWaitMs) == 1) {
            socklen_t length = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        }
        if (error != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

} // namespace

// close erases each entry, so this loop ends, and each socket is unwatched before it is closed.
InterruptChannels::~InterruptChannels()
{
    while (!channels_.empty())
        close(channels_.begin()->first);
}

uint32_t InterruptChannels::create(uint64_t owner, uint32_t address, uint16_t port)
{
    // A second create for the same owner keeps the existing channel unchanged.
    if (channels_.contains(owner))
        return kChannelEstablished;
    Channel channel;
    // Without connecting back, the channel is stored with fd -1 and create still returns 0. raise
    // then finds it but sends nothing.
    if (behaviour_.connectBack) {
        channel.fd = connectTo(address, port);
        if (channel.fd < 0)
            return kIoError;
        // POLLIN is watched so that the client's closing of the connection is noticed.
        loop_.watch(channel.fd, POLLIN, [this, owner](short revents) { onEvents(owner, revents); });
    }
    channels_.emplace(owner, std::move(channel));
    return 0;
}

uint32_t InterruptChannels::destroy(uint64_t owner)
{
    if (!channels_.contains(owner))
        return kChannelNotEstablished;
    close(owner);
    return 0;
}

void InterruptChannels::enable(uint32_t lid, bool on, std::string handle)
{
    if (!on) {
        handles_.erase(lid);
        return;
    }
    // A second enable replaces the link's earlier handle.
    handles_[lid] = std::move(handle);
    if (behaviour_.srqOnEnable) // after the reply to the enable call
        loop_.addTimer(Clock::now(), [this, lid] { raise(lid); });
}

// The ids are copied first because raise can erase entries from handles_, which would break
// iteration over the map.
void InterruptChannels::raiseAll()
{
    std::vector<uint32_t> lids;
    for (const auto &[lid, handle] : handles_)
        lids.push_back(lid);
    for (uint32_t lid : lids)
        raise(lid);
}

void InterruptChannels::raise(uint32_t lid)
{
    const auto handle = handles_.find(lid);
    if (handle == handles_.end())
        return;
    const Link *link = links_.find(lid);
    // The stale handle is erased so that later raises skip it at once.
    if (link == nullptr) { // the link is gone, and its request with it
        handles_.erase(handle);
        return;
    }
    const auto channel = channels_.find(link->connection);
    // With no channel, or one that never connected, the handle is kept and nothing is sent.
    if (channel == channels_.end() || channel->second.fd < 0)
        return;
    XdrWriter message;
    // The transaction id counts across all channels.
    writeCallHeader(message, nextXid_++, programs::kInterrupt, programs::kVersion1, kDeviceIntrSrq);
    // The handle goes out as XDR opaque data: a length word, the bytes, then zeros up to a
    // multiple of four. For example, a 5-byte handle gets 3 zero bytes and an 8-byte handle gets
    // none.
    message.u32(static_cast<uint32_t>(handle->second.size()));
    message.bytes({reinterpret_cast<const uint8_t *>(handle->second.data()), handle->second.size()});
    message.zeros((4 - handle->second.size() % 4) % 4);
    send(link->connection, channel->second, frameRecord(message.data()));
}

void InterruptChannels::closeAll()
{
    while (!channels_.empty())
        close(channels_.begin()->first);
}

void InterruptChannels::connectionClosed(uint64_t owner)
{
    if (channels_.contains(owner))
        close(owner);
}

void InterruptChannels::send(uint64_t owner, Channel &channel, const std::vector<uint8_t> &record)
{
    // New records go after unsent bytes so records keep their order on the stream.
    channel.pending.insert(channel.pending.end(), record.begin(), record.end());
    flush(owner, channel);
}

void InterruptChannels::flush(uint64_t owner, Channel &channel)
{
    size_t sent = 0;
    while (sent < channel.pending.size()) {
        const ssize_t n =
            ::send(channel.fd, channel.pending.data() + sent, channel.pending.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // The socket's buffer is full; the rest stays in pending until POLLOUT.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A zero-byte send or another error ends the channel. `channel` is erased by close, so the
        // function must return without touching it.
        if (n <= 0) {
            close(owner);
            return;
        }
        sent += static_cast<size_t>(n);
    }
    // Only the bytes actually sent are removed.
    channel.pending.erase(channel.pending.begin(), channel.pending.begin() + static_cast<ptrdiff_t>(sent));
    loop_.setEvents(channel.fd, channel.pending.empty() ? POLLIN : POLLIN | POLLOUT);
}

void InterruptChannels::onEvents(uint64_t owner, short revents)
{
    // Nothing is done if the channel has already been closed.
    const auto it = channels_.find(owner);
    if (it == channels_.end())
        return;
    if (revents & POLLOUT) {
        flush(owner, it->second);
        // flush may have closed and erased the channel, which leaves `it` invalid.
        if (!channels_.contains(owner))
            return;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
        // The client sends nothing on this channel; anything that comes is
        // dropped, and its end closes the channel.
        uint8_t sink[512];
        // A read of zero bytes is the client closing its end.
        const ssize_t n = ::recv(it->second.fd, sink, sizeof sink, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            close(owner);
    }
}

void InterruptChannels::close(uint64_t owner)
{
    const auto it = channels_.find(owner);
    if (it == channels_.end())
        return;
    // A channel that never connected has no socket to unwatch or close.
    if (it->second.fd >= 0) {
        loop_.unwatch(it->second.fd);
        ::close(it->second.fd);
    }
    channels_.erase(it);
}

} // namespace unitsim
