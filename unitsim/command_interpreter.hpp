// The unit's text commands, as a device on its own interface: lines that
// arrive through device_write are carried out, the replies to queries wait
// for device_read, and what cannot be carried out goes to the error log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace unitsim {

struct UnitState;

// Text on its way in and replies on their way out.
struct MessageExchange {
    std::string input;  // received, not yet ended
    std::string output; // replies not yet read
    bool remote = false;
};

// Takes text from one device_write; with `end` the text is complete and each
// of its lines is carried out.
void receiveMessage(UnitState &state, std::string_view text, bool end);
// Carries out one command line (without its line feed).
void executeCommand(UnitState &state, std::string_view line);
// The status byte: 0x04 while the error log holds entries, 0x10 while a
// reply waits to be read.
uint8_t statusByte(const UnitState &state);

} // namespace unitsim
