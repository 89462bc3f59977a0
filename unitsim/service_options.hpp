// The command-line options of the unit's service requests and GPIB bus,
// parsed here so that the main option table only hands them over.
#pragma once

#include "gpib_instruments.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

struct ServiceOptions {
    bool intrConnect = true;  // --intr-no-connect clears it
    bool srqOnEnable = false; // --srq-on-enable
    std::vector<InstrumentAddress> instruments; // --instrument, repeatable
    std::optional<uint16_t> busAddress;         // --bus-address
};

enum class ServiceOptionKind { None, Flag, Value };

// Whether `name` is one of these options, and whether it takes a value.
ServiceOptionKind serviceOptionKind(std::string_view name);
// Applies one option (`value` empty for a flag); false with a reason.
bool applyServiceOption(std::string_view name, std::string_view value, ServiceOptions &options,
                        std::string &error);
// The options' lines of the usage text, and the paragraph on the controls.
std::string serviceUsage();
std::string serviceNotes();

} // namespace unitsim
