/*
 * Parses the option text that names calls. splitColons cuts a text at every colon.
 * parseCallPattern checks the program against four known names and reads the procedure as a number
 * or the wildcard "*".
 */
#include "call_pattern.hpp"

#include <array>

namespace unitsim {

std::vector<std::string_view> splitColons(std::string_view text)
{
    std::vector<std::string_view> parts;
    // At least one field always comes back: "" gives {""}, "a::b" gives {"a", "", "b"}, and
    // "core:" gives {"core", ""}.
    for (;;) {
        const size_t colon = text.find(':');
        parts.push_back(text.substr(0, colon));
        if (colon == std::string_view::npos)
            return parts;
        text.remove_prefix(colon + 1);
    }
}

bool parseCallPattern(std::string_view program, std::string_view procedure, std::string &programOut,
                      std::optional<uint32_t> &procedureOut, std::string &error)
{
    static constexpr std::array<std::string_view, 4> programs{"portmap", "core", "abort", "config"};
    bool known = false;
    for (auto name : programs)
        known = known || program == name;
    if (!known) {
        error = "unknown program '" + std::string(program) + "' (portmap, core, abort or config)";
        return false;
    }
    programOut = std::string(program);
    // The reset makes "*" leave procedureOut empty, which stands for every procedure. programOut
    // is already written when a bad procedure makes the call return false.
    procedureOut.reset();
    if (procedure != "*") {
        uint32_t number = 0;
        // parseNumber needs the whole text to be digits in range. For uint32_t, "-1", "+1", "7x"
        // and "4294967296" all fail.
        if (!parseNumber(procedure, number)) {
            error = "procedure must be a number or *";
            return false;
        }
        procedureOut = number;
    }
    return true;
}

} // namespace unitsim
