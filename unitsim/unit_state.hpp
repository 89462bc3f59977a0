// Everything the simulated unit remembers. Each concern keeps its own member
// (and its own header where it has behaviour), so that new state is added as
// a new member rather than by editing an existing one.
#pragma once

#include "command_interpreter.hpp"
#include "device_locks.hpp"
#include "flash/flash_unit.hpp"
#include "error_log.hpp"
#include "firmware_boot.hpp"
#include "gpib_bus.hpp"
#include "identity.hpp"
#include "links.hpp"
#include "settings.hpp"

#include <cstdint>
#include <functional>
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

// What the unit keeps across a reboot: what was last saved.
struct StoredConfig {
    TextSettings text;
    Settings settings;
    Identity identity;
};

struct UnitState {
    TextSettings text;
    Settings settings;
    Identity identity;
    StoredConfig saved;
    ErrorLog errors;
    MessageExchange exchange;
    std::vector<Registration> registrations;
    uint16_t abortPort = 0;
    LinkTable links;
    DeviceLocks locks;
    GpibBus bus;
    FlashUnit flash;
    // Set by the server: answers first, then drops every connection, stays
    // silent for a while and comes back (restartUnit).
    std::function<void()> requestReboot;
    // Run in order each time the unit comes back from a reboot.
    std::vector<std::function<void(UnitState &)>> restartHooks;
    // Set when the unit keeps what survives a power cut: called each time
    // that changes (a save, a restart, a flash block written).
    std::function<void()> keptChanged;
    BootRecord boots;
};

} // namespace unitsim
