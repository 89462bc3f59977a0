#include "power_cycle.hpp"

#include "unit_lifecycle.hpp"

#include <iostream>

namespace unitsim {

namespace {
// Time for the answer to the reboot call to leave before the unit goes down.
constexpr std::chrono::milliseconds kAnswerGrace{100};
// How often a unit that cannot bind its ports again tries once more.
constexpr std::chrono::milliseconds kRetryBind{100};
} // namespace

void PowerCycle::start()
{
    if (underWay_)
        return;
    underWay_ = true;
    loop_.addTimer(Clock::now() + kAnswerGrace, [this] { goDown(); });
}

void PowerCycle::goDown()
{
    server_.suspend();
    broadcasts_.setAnswering(false);
    loop_.addTimer(Clock::now() + silence_, [this] { comeBack(); });
}

void PowerCycle::comeBack()
{
    std::string error;
    if (!server_.resume(error)) {
        // A port still taken: stay down and try again.
        std::cerr << "unitsim: coming back after reboot: " << error << '\n';
        server_.suspend();
        loop_.addTimer(Clock::now() + kRetryBind, [this] { comeBack(); });
        return;
    }
    restartUnit(state_);
    broadcasts_.setAnswering(true);
    underWay_ = false;
}

} // namespace unitsim
