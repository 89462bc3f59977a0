#include "power_cut.hpp"

#include <unistd.h>

#include <array>
#include <charconv>

namespace unitsim {

namespace {

template <typename T> bool parseNumber(std::string_view text, T &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

std::vector<std::string_view> splitColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

} // namespace

bool parsePowerCut(std::string_view text, PowerCut &out, std::string &error)
{
    const auto parts = splitColons(text);
    if (parts.size() < 3 || parts.size() > 4) {
        error = "a power cut is N:PROGRAM:PROC[:received|answered]";
        return false;
    }
    PowerCut cut;
    if (!parseNumber(parts[0], cut.call) || cut.call == 0) {
        error = "N must be a number from 1";
        return false;
    }
    static constexpr std::array<std::string_view, 4> programs{"portmap", "core", "abort", "config"};
    bool known = false;
    for (auto name : programs)
        known = known || parts[1] == name;
    if (!known) {
        error = "unknown program '" + std::string(parts[1]) + "' (portmap, core, abort or config)";
        return false;
    }
    cut.program = std::string(parts[1]);
    if (parts[2] != "*") {
        uint32_t procedure = 0;
        if (!parseNumber(parts[2], procedure)) {
            error = "procedure must be a number or *";
            return false;
        }
        cut.procedure = procedure;
    }
    if (parts.size() == 4) {
        if (parts[3] == "answered")
            cut.moment = PowerCutMoment::Answered;
        else if (parts[3] != "received") {
            error = "the moment is 'received' or 'answered'";
            return false;
        }
    }
    out = std::move(cut);
    return true;
}

PowerCutMoment PowerCuts::take(std::string_view program, uint32_t procedure)
{
    PowerCutMoment moment = PowerCutMoment::None;
    for (Counted &cut : cuts_) {
        if (cut.asked.program != program || (cut.asked.procedure && *cut.asked.procedure != procedure))
            continue;
        // Received wins over Answered when two cuts fall on one call.
        if (++cut.seen == cut.asked.call && moment != PowerCutMoment::Received)
            moment = cut.asked.moment;
    }
    return moment;
}

void cutPower()
{
    static constexpr char kLine[] = "unitsim: power cut\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kLine, sizeof kLine - 1);
    ::_exit(0);
}

} // namespace unitsim
