/*
 * Checks the options that set the unit's starting identity and reboot silence, and stores each
 * accepted value in a UnitOptions. isUnitOption matches a name against a fixed list.
 * parseUnitOption checks that option's value by length or form and writes its field only when the
 * check passes. unitOptionsUsage describes the same options in the same order.
 */
#include "unit_options.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace unitsim {

namespace {

// A name listed here but given no branch in parseUnitOption would be accepted with its value
// ignored, since ok starts true.
constexpr std::array<std::string_view, 11> kNames{"--maker",    "--model",    "--serial",   "--revision",
                                                  "--fw-date",  "--idn",      "--user-idn", "--cal-date",
                                                  "--cal-lock", "--mac",      "--reboot-silence-ms"};

// The cast to unsigned char matters because std::isxdigit is undefined for negative values other
// than EOF.
bool hexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Every character is checked before any byte is written, so a rejected value leaves mac unchanged.
// Each digit pair becomes one byte, so 0123456789AB gives 01, 23, 45, 67, 89 and AB.
bool parseMac(std::string_view text, std::array<uint8_t, 6> &mac)
{
    if (text.size() != 12 || !std::all_of(text.begin(), text.end(), hexDigit))
        return false;
    for (size_t i = 0; i < mac.size(); ++i)
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, mac[i], 16);
    return true;
}

// Accepts 1 to most characters, so an empty value is refused.
bool fits(std::string_view value, size_t most) { return !value.empty() && value.size() <= most; }

} // namespace

bool isUnitOption(std::string_view name) { return std::find(kNames.begin(), kNames.end(), name) != kNames.end(); }

bool parseUnitOption(std::string_view name, std::string_view value, UnitOptions &options, std::string &error)
{
    Identity &id = options.identity;
    const std::string text(value);
    bool ok = true;
    // Each branch writes its field through a comma expression after &&, so the assignment happens
    // only when the check passes. The user identity and calibration date, unlike the others, may
    // be empty.
    if (name == "--maker")
        ok = fits(value, 64) && (id.maker = text, true);
    else if (name == "--model")
        ok = fits(value, 16) && (id.model = text, true);
    else if (name == "--serial")
        ok = serialAcceptable(text) && (id.serial = text, true);
    else if (name == "--revision")
        ok = fits(value, kMaxRevision) && (id.revision = text, true);
    else if (name == "--fw-date")
        ok = fits(value, 16) && (id.firmwareDate = text, true);
    else if (name == "--idn")
        ok = fits(value, 200) && (id.fixedIdn = text, true);
    else if (name == "--user-idn")
        ok = value.size() <= kMaxUserIdentity && (id.userIdentity = text, true);
    else if (name == "--cal-date")
        ok = value.size() <= kMaxCalibrationDate && (id.calibrationDate = text, true);
    else if (name == "--cal-lock")
        ok = (value == "0" || value == "1") && (id.calibrationLocked = value == "1", true);
    else if (name == "--mac")
        ok = parseMac(value, id.mac);
    else if (name == "--reboot-silence-ms") {
        uint32_t ms = 0;
        const auto result = std::from_chars(value.data(), value.data() + value.size(), ms);
        // The whole value must be decimal digits. "12x" stops from_chars short of the end, a
        // number past uint32_t sets ec, and anything above 600000 is refused.
        ok = result.ec == std::errc{} && result.ptr == value.data() + value.size() && ms <= 600000;
        options.rebootSilence = std::chrono::milliseconds(ms);
    }
    if (!ok)
        error = std::string(name) + ": '" + text + "' is not valid (unitsim --help)";
    return ok;
}

std::string unitOptionsUsage()
{
    return "  The unit's starting identity (what it has saved):\n"
           "  --maker TEXT         maker (default ARX Electronics)\n"
           "  --model TEXT         model (default 6240)\n"
           "  --serial TEXT        serial number, 1 to 7 characters, no blanks or commas\n"
           "                       (default 123456)\n"
           "  --revision TEXT      firmware revision, 1 to 7 characters (default 01.09)\n"
           "  --fw-date TEXT       firmware date after 'Ver' (default 17.11.02)\n"
           "                       The identity reads 'MAKER,MODEL, SERIAL,REVISION Ver DATE'.\n"
           "  --idn TEXT           answer this identity string verbatim instead\n"
           "  --user-idn TEXT      user-defined identity (default none: CAL:IDN? answers the\n"
           "                       default reply beginning 'Manufacturer')\n"
           "  --cal-date TEXT      calibration date (default empty)\n"
           "  --cal-lock 0|1       calibration lock (default 1: identity writes refused)\n"
           "  --mac HEX12          MAC address, 12 hexadecimal digits (default 000A1B2C3D4E)\n"
           "  --reboot-silence-ms N\n"
           "                       how long a reboot keeps the unit silent, 0 to 600000 ms\n"
           "                       (default 1000); it answers the reboot call first, drops\n"
           "                       every connection, serves nothing meanwhile, then comes back\n"
           "                       with what was saved\n";
}

} // namespace unitsim
