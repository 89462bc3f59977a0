// Signals through which a test drives the unit's service requests:
// SIGUSR1 raises one for every link that has them enabled, SIGUSR2 makes
// the unit close every interrupt channel.
#pragma once

#include "event_loop.hpp"
#include "interrupt_channels.hpp"

namespace unitsim {

// Blocks the two signals and watches them from the loop; false (errno set)
// if that cannot be done. Call before the unit reports that it is ready.
bool watchServiceSignals(EventLoop &loop, InterruptChannels &channels);

} // namespace unitsim
