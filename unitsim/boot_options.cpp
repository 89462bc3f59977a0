#include "boot_options.hpp"

#include "firmware_boot.hpp"

#include <charconv>

namespace unitsim {

namespace {

// N:FIELD=VALUE
bool parseChange(std::string_view text, RebootChange &change)
{
    const size_t colon = text.find(':');
    const size_t equals = text.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
        return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + colon, change.reboot);
    if (ec != std::errc{} || end != text.data() + colon || change.reboot == 0)
        return false;
    change.field = std::string(text.substr(colon + 1, equals - colon - 1));
    change.value = std::string(text.substr(equals + 1));
    Identity probe;
    return applyIdentityField(probe, change.field, change.value);
}

} // namespace

bool isBootOption(std::string_view name) { return name == "--state-file" || name == "--reboot-change"; }

bool parseBootOption(std::string_view name, std::string_view value, BootOptions &options, std::string &error)
{
    if (name == "--state-file") {
        if (value.empty()) {
            error = "--state-file needs a file name";
            return false;
        }
        options.stateFile = std::string(value);
        return true;
    }
    RebootChange change;
    if (!parseChange(value, change)) {
        error = "--reboot-change: '" + std::string(value) +
                "' is not N:FIELD=VALUE with N from 1 and an acceptable value (unitsim --help)";
        return false;
    }
    options.changes.push_back(std::move(change));
    return true;
}

std::string bootOptionsUsage()
{
    return "  Starting again, and what tests read:\n"
           "  --state-file FILE    write the unit's state to FILE when it ends: one\n"
           "                       'key=value' line each for the identity it runs with and\n"
           "                       the one it has saved (idn, serial, revision, fw-date,\n"
           "                       user-idn, cal-date, cal-lock, mac, each also as saved.KEY),\n"
           "                       the saved network settings and GPIB address (saved.ip,\n"
           "                       saved.netmask, saved.gateway, saved.static-ip,\n"
           "                       saved.gpib-address), reboots, images-booted, pending-image\n"
           "                       and pages\n"
           "  --reboot-change N:FIELD=VALUE\n"
           "                       after reboot N (from 1) the unit comes back with FIELD\n"
           "                       (serial, revision, fw-date, user-idn or mac) set to VALUE,\n"
           "                       as if it had not kept what was saved (repeatable)\n"
           "  A reboot after the factory-code area was programmed starts that image: the\n"
           "  unit then reports the image's firmware date and revision, its serial number\n"
           "  and MAC address, and no user identity; the lock and the calibration date\n"
           "  stay. An image whose bytes do not add up to 0 modulo 256 brings the unit\n"
           "  back in its recovery state (revision 'recovery', date 00.00.00).\n";
}

} // namespace unitsim
