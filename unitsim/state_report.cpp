/*
 * Renders the unit's state as key=value lines. The current identity has no prefix, and the saved
 * identity and saved settings take "saved.". Then come the boot mode and counters, whether an
 * image waits for the next boot, and the flash page names. writeStateReport replaces the file with
 * that text.
 */
#include "state_report.hpp"

#include "unit_state.hpp"

#include <cstdio>
#include <fstream>

namespace unitsim {

namespace {

std::string macText(const std::array<uint8_t, 6> &mac)
{
    std::string text;
    char digits[3];
    for (uint8_t byte : mac) {
        // Two uppercase hex digits per byte, with no separators: 0x0A gives "0A". The buffer of 3
        // holds the two digits and the terminator.
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

void identityLines(std::string &out, const std::string &prefix, const Identity &id)
{
    // The keys are written in this fixed order, each once.
    const std::pair<const char *, std::string> lines[] = {
        {"idn", id.idn()},
        {"serial", id.serial},
        {"revision", id.revision},
        {"fw-date", id.firmwareDate},
        {"user-idn", id.userIdentity},
        {"cal-date", id.calibrationDate},
        {"cal-lock", id.calibrationLocked ? "1" : "0"},
        {"mac", macText(id.mac)},
    };
    for (const auto &[key, value] : lines)
        out += prefix + key + "=" + value + "\n";
}

std::string dotted(uint32_t address)
{
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

void settingLines(std::string &out, const std::string &prefix, const Settings &settings)
{
    out += prefix + "ip=" + dotted(settings.ipNumber) + "\n";
    out += prefix + "netmask=" + dotted(settings.netmask) + "\n";
    out += prefix + "gateway=" + dotted(settings.gateway) + "\n";
    out += prefix + "static-ip=" + std::to_string(settings.staticIpMode) + "\n";
    out += prefix + "gpib-address=" + std::to_string(settings.gpibAddress) + "\n";
}

const char *powerOnName(PowerOn powerOn)
{
    switch (powerOn) {
    case PowerOn::Options: return "options";
    case PowerOn::Saved: return "saved";
    case PowerOn::Image: return "image";
    case PowerOn::Recovery: return "recovery";
    }
    // Reached only for a value outside the named enumerators.
    return "?";
}

} // namespace

std::string stateReport(const UnitState &state)
{
    std::string out;
    identityLines(out, "", state.identity);
    identityLines(out, "saved.", state.saved.identity);
    settingLines(out, "saved.", state.saved.settings);
    out += std::string("power-on=") + powerOnName(state.boots.powerOn) + "\n";
    out += "reboots=" + std::to_string(state.boots.reboots) + "\n";
    out += "images-booted=" + std::to_string(state.boots.imagesBooted) + "\n";
    out += std::string("pending-image=") + (state.flash.nextBoot ? "1" : "0") + "\n";
    std::string pages;
    // Names are joined by ':' in the order pages() yields them, for example "a:b". With no pages
    // the line reads "pages=".
    for (const auto &[name, contents] : state.flash.pages.pages())
        pages += (pages.empty() ? "" : ":") + name;
    out += "pages=" + pages + "\n";
    return out;
}

bool writeStateReport(const std::string &path, const UnitState &state)
{
    // The stream state covers both a failed open and a failed write, so either one gives false.
    std::ofstream file(path, std::ios::trunc);
    file << stateReport(state);
    return static_cast<bool>(file);
}

} // namespace unitsim
