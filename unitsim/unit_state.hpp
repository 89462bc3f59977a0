// Everything the simulated unit remembers. Each concern keeps its own member
// (and its own header where it has behaviour), so that new state is added as
// a new member rather than by editing an existing one.
#pragma once

#include "device_locks.hpp"
#include "flash/flash_unit.hpp"
#include "gpib_bus.hpp"
#include "links.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace unitsim {

// One program the portmapper hands out.
struct Registration {
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t protocol = 0; // 6 TCP, 17 UDP
    uint16_t port = 0;
};

// The text settings of the configuration program.
struct TextSettings {
    std::string interfaceName;
    std::string hostname;
};

struct UnitState {
    TextSettings text;
    std::vector<Registration> registrations;
    uint16_t abortPort = 0;
    LinkTable links;
    DeviceLocks locks;
    GpibBus bus;
    FlashUnit flash;
};

} // namespace unitsim
