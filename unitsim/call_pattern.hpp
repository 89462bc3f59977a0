// The pieces of the options that name calls (faults, power cuts):
// colon-separated fields, whole numbers, and PROGRAM:PROC patterns.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

// The fields of a colon-separated text.
std::vector<std::string_view> splitColons(std::string_view text);

// A whole number that is the entire text.
template <typename T> bool parseNumber(std::string_view text, T &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

// PROGRAM (portmap, core, abort or config) and PROC (a number, or * for
// every procedure). On failure returns false and says why.
bool parseCallPattern(std::string_view program, std::string_view procedure, std::string &programOut,
                      std::optional<uint32_t> &procedureOut, std::string &error);

} // namespace unitsim
