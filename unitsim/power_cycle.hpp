// A reboot of the unit: shortly after it has answered the reboot call it
// drops every connection and stops serving, stays silent for the chosen
// time, then restarts with what was saved and serves again.
#pragma once

#include "broadcast_endpoint.hpp"
#include "event_loop.hpp"
#include "server.hpp"
#include "unit_state.hpp"

#include <chrono>

namespace unitsim {

class PowerCycle {
public:
    PowerCycle(EventLoop &loop, Server &server, BroadcastEndpoint &broadcasts, UnitState &state,
               std::chrono::milliseconds silence)
        : loop_(loop), server_(server), broadcasts_(broadcasts), state_(state), silence_(silence)
    {
    }

    // Starts a reboot unless one is under way.
    void start();

private:
    void goDown();
    void comeBack();

    EventLoop &loop_;
    Server &server_;
    BroadcastEndpoint &broadcasts_;
    UnitState &state_;
    std::chrono::milliseconds silence_;
    bool underWay_ = false;
};

} // namespace unitsim
