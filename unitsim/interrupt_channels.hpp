// The interrupt channels: for each core connection that asked for one, a
// TCP connection the unit makes back to the client, on which it sends a
// device_intr_srq call whenever a service request is raised for a link that
// has service requests enabled.
#pragma once

#include "event_loop.hpp"
#include "links.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace unitsim {

class InterruptChannels {
public:
    // Device errors of the interrupt procedures.
    static constexpr uint32_t kChannelNotEstablished = 6;
    static constexpr uint32_t kIoError = 17;
    static constexpr uint32_t kChannelEstablished = 29;

    struct Behaviour {
        bool connectBack = true;   // false: accept the set-up, never connect
        bool srqOnEnable = false;  // raise one service request after each enable
    };

    InterruptChannels(EventLoop &loop, const LinkTable &links, Behaviour behaviour)
        : loop_(loop), links_(links), behaviour_(behaviour)
    {
    }
    ~InterruptChannels();
    InterruptChannels(const InterruptChannels &) = delete;
    InterruptChannels &operator=(const InterruptChannels &) = delete;

    // Sets up the channel of core connection `owner` to address:port
    // (network-order address, host-order port); 0 or a device error.
    uint32_t create(uint64_t owner, uint32_t address, uint16_t port);
    uint32_t destroy(uint64_t owner);
    // Enables (a handle of 1 or more bytes) or disables a link's requests.
    void enable(uint32_t lid, bool on, std::string handle);

    // Raises a service request for every link that has them enabled.
    void raiseAll();
    // The unit ends every interrupt channel (the client sees it close).
    void closeAll();
    // A core connection that closes takes its channel with it.
    void connectionClosed(uint64_t owner);

private:
    struct Channel {
        int fd = -1; // -1: set up, but the unit never connected
        std::vector<uint8_t> pending;
    };

    void raise(uint32_t lid);
    void send(uint64_t owner, Channel &channel, const std::vector<uint8_t> &record);
    void onEvents(uint64_t owner, short revents);
    void flush(uint64_t owner, Channel &channel);
    void close(uint64_t owner);

    EventLoop &loop_;
    const LinkTable &links_;
    Behaviour behaviour_;
    std::map<uint64_t, Channel> channels_;
    std::map<uint32_t, std::string> handles_; // link id -> its handle
    uint32_t nextXid_ = 1;
};

} // namespace unitsim
