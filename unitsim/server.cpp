/*
 * Owns the unit's listening sockets, its UDP endpoints and its accepted TCP connections, and
 * registers each with the event loop. listenTcp and listenUdp bind through listen and remember
 * each binding with the port actually bound, so that resume binds the same ports after suspend. A
 * ready TCP listener runs accept, which keys a new TcpConnection by id and watches its descriptor.
 * service routes both socket events and timer wakes to that connection, then erases it and tells
 * the dispatcher once it has closed.
 */
#include "server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace unitsim {

namespace {

// accept closes any connection past this many straight after accepting it.
constexpr size_t kMaxConnections = 256;

int boundSocket(int type, const std::string &address, uint16_t port, uint16_t &bound, std::string &error)
{
    // Non-blocking, so accept and reads return at once when nothing is waiting; close-on-exec
    // keeps the descriptor out of child processes.
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // SO_REUSEADDR lets resume bind the same port again while old connections of it still linger.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    // getsockname reports the port the kernel chose when `port` is 0, so 0 may come back in
    // `bound` as, say, 40123.
    socklen_t length = sizeof local;
    // A stream socket also needs listen with a backlog of 16; any failing step closes the
    // descriptor and reports address:port with the system error.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0) ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    bound = ntohs(local.sin_port);
    return fd;
}

} // namespace

// Connections go first, each closing its own descriptor, before the listeners are unwatched and
// closed.
Server::~Server()
{
    connections_.clear();
    for (int fd : sockets_) {
        loop_.unwatch(fd);
        ::close(fd);
    }
}

bool Server::listenTcp(const std::string &channel, const std::string &address, uint16_t port, uint16_t &bound,
                       std::string &error)
{
    if (!listen({channel, address, port, true}, bound, error))
        return false;
    // The bound port is stored rather than the requested one, so a binding made with port 0 comes
    // back on the same port in resume.
    bindings_.push_back({channel, address, bound, true});
    return true;
}

bool Server::listenUdp(const std::string &channel, const std::string &address, uint16_t port, uint16_t &bound,
                       std::string &error)
{
    if (!listen({channel, address, port, false}, bound, error))
        return false;
    bindings_.push_back({channel, address, bound, false});
    return true;
}

bool Server::listen(const Binding &binding, uint16_t &bound, std::string &error)
{
    const int fd = boundSocket(binding.tcp ? SOCK_STREAM : SOCK_DGRAM, binding.address, binding.port, bound, error);
    if (fd < 0)
        return false;
    sockets_.push_back(fd);
    if (binding.tcp) {
        // The channel is captured by copy because `binding` is only a reference.
        loop_.watch(fd, POLLIN, [this, fd, channel = binding.channel](short) { accept(fd, channel); });
        return true;
    }
    // The callback keeps a raw pointer; it stays valid because suspend unwatches the descriptor
    // before endpoints_ is cleared.
    auto endpoint = std::make_unique<UdpEndpoint>(fd, binding.channel, processor_, log_);
    UdpEndpoint *raw = endpoint.get();
    endpoints_.push_back(std::move(endpoint));
    loop_.watch(fd, POLLIN, [raw](short) { raw->onReadable(); });
    return true;
}

void Server::suspend()
{
    // Moved out first, so that connections_ is already empty while each connection is destroyed
    // and the dispatcher is told.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto &[id, connection] : connections) {
        connection.reset();
        dispatcher_.connectionClosed(id);
    }
    for (int fd : sockets_) {
        loop_.unwatch(fd);
        ::close(fd);
    }
    sockets_.clear();
    endpoints_.clear();
}

bool Server::resume(std::string &error)
{
    // Goes through listen, not listenTcp or listenUdp, so bindings_ does not grow; the first
    // failure returns with its error and leaves the earlier ones bound.
    for (const Binding &binding : bindings_) {
        uint16_t bound = 0;
        if (!listen(binding, bound, error))
            return false;
    }
    return true;
}

void Server::accept(int listener, const std::string &channel)
{
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return;
    if (connections_.size() >= kMaxConnections) {
        ::close(fd);
        return;
    }
    // Each connection takes the next id, starting at 1; the UDP endpoints hand the processor 0.
    const ConnectionId id = nextConnection_++;
    auto connection = std::make_unique<TcpConnection>(id, fd, channel, loop_, processor_, log_,
                                                      [this, id] { service(id, 0, true); });
    connections_.emplace(id, std::move(connection));
    loop_.watch(fd, POLLIN, [this, id](short revents) { service(id, revents, false); });
}

void Server::service(ConnectionId id, short revents, bool timer)
{
    // Looked up by id because loop callbacks can arrive after the connection is gone.
    auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    if (timer)
        it->second->onTimer();
    else
        it->second->onEvents(revents);
    if (it->second->closed()) {
        connections_.erase(it);
        dispatcher_.connectionClosed(id);
    }
}

} // namespace unitsim
