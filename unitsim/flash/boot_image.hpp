// What the unit knows about the factory-code image it boots.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace unitsim {

struct BootImage {
    // False when the image's bytes (its checksum byte included) do not add
    // up to 0 modulo 256: the unit comes back in its recovery state.
    bool checksumOk = false;
    // False when its stream stopped on a whole block before the end of the
    // factory-code area, as a transfer cut short does: not every block of
    // the image was written, and the unit comes back in its recovery state
    // too. readBootImage leaves it true; the flash sets it.
    bool complete = true;
    // From the image's firmware tag; empty when the image has none.
    std::string firmwareDate; // "18.06.18"
    std::string revision;     // "01.10"
    std::string serial;       // the serial number the image resets to
    std::string mac;          // the MAC address it resets to, 12 hex digits
};

// Reads the stream programmed into the factory-code area.
BootImage readBootImage(std::span<const uint8_t> stream);

} // namespace unitsim
