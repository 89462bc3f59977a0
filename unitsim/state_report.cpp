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
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

void identityLines(std::string &out, const std::string &prefix, const Identity &id)
{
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

} // namespace

std::string stateReport(const UnitState &state)
{
    std::string out;
    identityLines(out, "", state.identity);
    identityLines(out, "saved.", state.saved.identity);
    out += "reboots=" + std::to_string(state.boots.reboots) + "\n";
    out += "images-booted=" + std::to_string(state.boots.imagesBooted) + "\n";
    out += std::string("pending-image=") + (state.flash.nextBoot ? "1" : "0") + "\n";
    std::string pages;
    for (const auto &[name, contents] : state.flash.pages.pages())
        pages += (pages.empty() ? "" : ":") + name;
    out += "pages=" + pages + "\n";
    return out;
}

bool writeStateReport(const std::string &path, const UnitState &state)
{
    std::ofstream file(path, std::ios::trunc);
    file << stateReport(state);
    return static_cast<bool>(file);
}

} // namespace unitsim
