// IPv4 addresses of the unit's settings (ip_number, netmask, gateway) as
// dotted text; the library holds the first octet in the top byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

std::string dottedQuad(uint32_t address);
// "a.b.c.d" with each number 0 to 255; nothing for other text.
std::optional<uint32_t> parseDottedQuad(std::string_view text);

}  // namespace cli
