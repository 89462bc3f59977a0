// Which device names a link may be created for.
#pragma once

#include <string_view>

namespace unitsim::programs {

// Accepted: the interface name alone, "<ifname>,P", "<ifname>,P,S",
// "instN", "gpibN" and "GPIB", where every number is 0 to 30.
bool deviceNameAccepted(std::string_view name, std::string_view interfaceName);

} // namespace unitsim::programs
