// The unit's sockets: TCP listeners with their connections, and UDP
// endpoints, all driven by the event loop.
#pragma once

#include "call_log.hpp"
#include "call_processor.hpp"
#include "event_loop.hpp"
#include "tcp_connection.hpp"
#include "udp_endpoint.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace unitsim {

class Server {
public:
    Server(EventLoop &loop, CallProcessor &processor, const Dispatcher &dispatcher, CallLog &log)
        : loop_(loop), processor_(processor), dispatcher_(dispatcher), log_(log)
    {
    }
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Each binds `address`:`port` (0: any free port, reported in `bound`)
    // and serves the calls that arrive there, logged under `channel`.
    bool listenTcp(const std::string &channel, const std::string &address, uint16_t port, uint16_t &bound,
                   std::string &error);
    bool listenUdp(const std::string &channel, const std::string &address, uint16_t port, uint16_t &bound,
                   std::string &error);

    // A unit that reboots: every connection is dropped (as if closed by the
    // peer) and every socket closed; resume() binds the same ports again.
    void suspend();
    bool resume(std::string &error);

private:
    struct Binding {
        std::string channel;
        std::string address;
        uint16_t port;
        bool tcp;
    };
    bool listen(const Binding &binding, uint16_t &bound, std::string &error);
    void accept(int listener, const std::string &channel);
    void service(ConnectionId id, short revents, bool timer);

    EventLoop &loop_;
    CallProcessor &processor_;
    const Dispatcher &dispatcher_;
    CallLog &log_;
    std::vector<Binding> bindings_;
    std::vector<int> sockets_;
    std::vector<std::unique_ptr<UdpEndpoint>> endpoints_;
    std::map<ConnectionId, std::unique_ptr<TcpConnection>> connections_;
    ConnectionId nextConnection_ = 1;
};

} // namespace unitsim
