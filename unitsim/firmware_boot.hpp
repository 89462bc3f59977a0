// The unit starting again: a factory-code image programmed since the last
// start becomes the running firmware and brings its own identity defaults;
// forced changes of the options apply after the reboot they name.
#pragma once

#include "boot_options.hpp"
#include "flash/boot_image.hpp"
#include "identity.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace unitsim {

struct UnitState;

// How the unit came up when it was switched on.
enum class PowerOn {
    Options,  // as the command line says: nothing kept from before
    Saved,    // with the identity and settings it had saved
    Image,    // starting the factory-code image programmed before the power went
    Recovery, // in its recovery state: that image incomplete or failing its checksum
};

// What the unit's starts have done so far.
struct BootRecord {
    PowerOn powerOn = PowerOn::Options;
    uint32_t reboots = 0;      // reboots since the unit was switched on
    uint32_t imagesBooted = 0; // of them, those that started a newly programmed image
};

// Installs the restart hook that does the above on every reboot.
void installFirmwareBoot(UnitState &state, const BootOptions &options);

// The identity the unit runs with after starting `image`: the recovery
// state's when the image is incomplete or fails its checksum.
void bootFirmware(Identity &identity, const BootImage &image);

// Starts the factory-code image programmed since the unit last started, if
// there is one (it is then no longer pending): the identity becomes the one
// the image brings. The image started, if any.
std::optional<BootImage> startProgrammedImage(UnitState &state);

// Sets one identity field by its option name (serial, revision, fw-date,
// user-idn, mac); false when the name is unknown or the value not acceptable.
bool applyIdentityField(Identity &identity, std::string_view field, const std::string &value);

} // namespace unitsim
