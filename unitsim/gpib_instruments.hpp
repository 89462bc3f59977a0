// The instruments on the simulated GPIB bus. Each answers at a primary
// address, or only at one secondary address of it, and follows the
// addressing in the command bytes the gateway sends as a bus device does:
// UNL unaddresses every listener; a listen address makes the instrument at
// that primary address a listener, or, for one with a secondary address,
// waits for the secondary byte that follows it; UNT and talk addresses do
// the same for the talker. While ATN is released, every addressed listener
// holds NDAC asserted (it has not taken a data byte yet); while ATN is
// asserted, every instrument on the bus does.
#pragma once

#include "gpib_bus.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace unitsim {

struct InstrumentAddress {
    uint8_t primary = 0;
    std::optional<uint8_t> secondary; // set: answers only at this one
};

class GpibInstruments {
public:
    explicit GpibInstruments(std::vector<InstrumentAddress> addresses);

    // Lets the bus's command bytes (sent with ATN asserted), interface
    // clear and NDAC line reach the instruments.
    void attach(GpibBus &bus);

    void commandByte(uint8_t byte);
    void interfaceClear();
    bool ndacAsserted(bool atn) const;

private:
    struct Instrument {
        InstrumentAddress address;
        bool listener = false;
        bool talker = false;
        // Primary address received, its secondary address still to come.
        bool listenPrimary = false;
        bool talkPrimary = false;
    };

    void listenAddress(uint8_t primary);
    void talkAddress(uint8_t primary);
    void secondaryAddress(uint8_t secondary);
    void otherPrimaryCommand();

    std::vector<Instrument> instruments_;
};

} // namespace unitsim
