// The GPIB bus as the gateway's bus commands see it: the REN and ATN lines
// it drives (its own bus address is a setting), and the hooks through which a model of
// the instruments on the bus takes part (command bytes, interface clear,
// the NDAC line). Without such a model the bus has no listeners.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace unitsim {

struct GpibBus {
    bool ren = false;
    bool atn = false;

    // Set by the instruments' model when there is one.
    std::function<void(std::span<const uint8_t>)> commandBytes;
    std::function<void()> interfaceClear;
    std::function<bool()> ndacAsserted;

    void sendCommand(std::span<const uint8_t> bytes)
    {
        if (commandBytes)
            commandBytes(bytes);
    }
    void clearInterface()
    {
        if (interfaceClear)
            interfaceClear();
    }
    bool ndac() const { return ndacAsserted ? ndacAsserted() : false; }
};

} // namespace unitsim
