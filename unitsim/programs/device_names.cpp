/*
 * Decides whether a link may be created for a device name. It accepts the interface name or "GPIB"
 * alone, the interface name with a comma and one or two bus addresses, or "inst"/"gpib" with one
 * address written straight after. Addresses are parsed by hand as one to three digits, at most 30.
 */
#include "programs/device_names.hpp"

namespace unitsim::programs {

namespace {

constexpr unsigned kHighestAddress = 30;

// A bus address: one to three decimal digits, no sign, 0 to 30.
bool isAddress(std::string_view text)
{
    // The three-digit cap keeps value small; "030" is still accepted as 30.
    if (text.empty() || text.size() > 3)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= kHighestAddress;
}

// "P" or "P,S".
bool isAddressList(std::string_view text)
{
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return isAddress(text);
    // A second comma fails: for "5,2,1" the part "2,1" holds a non-digit.
    return isAddress(text.substr(0, comma)) && isAddress(text.substr(comma + 1));
}

bool isPrefixedAddress(std::string_view name, std::string_view prefix)
{
    return name.starts_with(prefix) && isAddress(name.substr(prefix.size()));
}

} // namespace

bool deviceNameAccepted(std::string_view name, std::string_view interfaceName)
{
    if (name == interfaceName || name == "GPIB")
        return true;
    // An empty interface name skips this branch, so ",5" is not taken as an address list.
    if (!interfaceName.empty() && name.starts_with(interfaceName) && name.size() > interfaceName.size() &&
        name[interfaceName.size()] == ',')
        return isAddressList(name.substr(interfaceName.size() + 1));
    return isPrefixedAddress(name, "inst") || isPrefixedAddress(name, "gpib");
}

} // namespace unitsim::programs
