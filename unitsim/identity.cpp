/*
 * Builds the identity replies, where a non-empty fixedIdn or userIdentity replaces the built or
 * default text, and checks serial-number text.
 */
#include "identity.hpp"

#include <algorithm>

namespace unitsim {

namespace {
constexpr char kDefaultUserIdn[] = "Manufacturer,Model,Serial Number,Firmware Revision";
} // namespace

std::string Identity::idn() const
{
    if (!fixedIdn.empty())
        return fixedIdn;
    // The defaults give "ARX Electronics,6240, 123456,01.09 Ver 17.11.02", with a blank after the
    // model's comma.
    return maker + "," + model + ", " + serial + "," + revision + " Ver " + firmwareDate;
}

std::string Identity::userIdn() const { return userIdentity.empty() ? kDefaultUserIdn : userIdentity; }

bool serialAcceptable(const std::string &text)
{
    // Control characters below a blank are refused as well.
    return !text.empty() && text.size() <= kMaxSerial &&
           std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == ' ' || c < ' '; });
}

} // namespace unitsim
