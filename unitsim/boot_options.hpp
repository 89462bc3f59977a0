// Options about what the unit does when it starts again, and the report of
// its state that tests read: where to write it, changes forced on the
// identity after a given reboot (a unit that did not keep what was saved),
// where it keeps what survives a power cut, and power cuts at chosen calls.
#pragma once

#include "power_cut.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

// After reboot `reboot` (counted from 1) the unit comes back with `field`
// (serial, revision, fw-date, user-idn or mac) set to `value`.
struct RebootChange {
    uint32_t reboot = 0;
    std::string field;
    std::string value;
};

struct BootOptions {
    std::string stateFile; // empty: no report
    std::vector<RebootChange> changes;
    std::string persistDir; // empty: nothing survives the end of the process
    std::vector<PowerCut> powerCuts;
};

// Whether `name` (with its leading dashes) is one of these options.
bool isBootOption(std::string_view name);
// Takes the option's value; false, with the reason, when it is not valid.
bool parseBootOption(std::string_view name, std::string_view value, BootOptions &options, std::string &error);
// The lines of the usage text for these options.
std::string bootOptionsUsage();

} // namespace unitsim
