// The portmapper's answers to queries broadcast on the unit's networks: a
// UDP socket on the wildcard address that answers each datagram from the
// address it arrived at, out of the interface it came in on, after an
// optional delay.
#pragma once

#include "call_log.hpp"
#include "call_processor.hpp"
#include "event_loop.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace unitsim {

class BroadcastEndpoint {
public:
    BroadcastEndpoint(EventLoop &loop, CallProcessor &processor, CallLog &log, std::chrono::milliseconds delay)
        : loop_(loop), processor_(processor), log_(log), delay_(delay)
    {
    }
    ~BroadcastEndpoint();
    BroadcastEndpoint(const BroadcastEndpoint &) = delete;
    BroadcastEndpoint &operator=(const BroadcastEndpoint &) = delete;

    // Binds 0.0.0.0:`port` and starts answering. False with a reason.
    bool listen(uint16_t port, std::string &error);
    // A unit that is not answering (rebooting) drops what arrives.
    void setAnswering(bool answering) { answering_ = answering; }

private:
    void onReadable();

    EventLoop &loop_;
    CallProcessor &processor_;
    CallLog &log_;
    std::chrono::milliseconds delay_;
    int fd_ = -1;
    bool answering_ = true;
};

} // namespace unitsim
