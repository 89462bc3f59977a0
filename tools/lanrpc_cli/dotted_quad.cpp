/*
 * Converts between the library's 32-bit address words, which hold the first octet in the top byte,
 * and dotted a.b.c.d text.
 */
#include "dotted_quad.hpp"

#include <charconv>

namespace cli {

std::string dottedQuad(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<uint32_t> parseDottedQuad(std::string_view text) {
  uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    // The fourth part runs to the end of the text, so "1.2.3.4.5" fails: "4.5" leaves stop short
    // of end.
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view digits = text.substr(0, dot);
    unsigned value = 0;
    const char *end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || digits.size() > 3 || error != std::errc{} || stop != end || value > 255)
      return std::nullopt;
    address = (address << 8) | value;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return address;
}

}  // namespace cli
