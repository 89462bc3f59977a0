// The unit starting again: a factory-code image programmed since the last
// start becomes the running firmware and brings its own identity defaults;
// forced changes of the options apply after the reboot they name.
#pragma once

#include "boot_options.hpp"
#include "flash/boot_image.hpp"
#include "identity.hpp"

#include <cstdint>
#include <string_view>

namespace unitsim {

struct UnitState;

// What the unit's starts have done so far.
struct BootRecord {
    uint32_t reboots = 0;      // reboots since the unit was switched on
    uint32_t imagesBooted = 0; // of them, those that started a newly programmed image
};

// Installs the restart hook that does the above on every reboot.
void installFirmwareBoot(UnitState &state, const BootOptions &options);

// The identity the unit runs with after starting `image`.
void bootFirmware(Identity &identity, const BootImage &image);

// Sets one identity field by its option name (serial, revision, fw-date,
// user-idn, mac); false when the name is unknown or the value not acceptable.
bool applyIdentityField(Identity &identity, std::string_view field, const std::string &value);

} // namespace unitsim
