// The options that choose the unit's starting identity and its reboot.
#pragma once

#include "identity.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace unitsim {

struct UnitOptions {
    Identity identity;
    // How long a rebooting unit stays silent before it comes back.
    std::chrono::milliseconds rebootSilence{1000};
};

// Whether `name` (with its leading dashes) is one of these options.
bool isUnitOption(std::string_view name);
// Takes the option's value; false, with the reason, when it is not valid.
bool parseUnitOption(std::string_view name, std::string_view value, UnitOptions &options, std::string &error);
// The lines of the usage text for these options.
std::string unitOptionsUsage();

} // namespace unitsim
