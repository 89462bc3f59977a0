/*
 * Parses and prints GPIB addresses "P" and "P,S", and decodes the entries of the listener search.
 * It also wraps the parser as a CLI11 validator, so that commands can dereference the parser's
 * result after parsing.
 */
#include "gpib_address.hpp"

#include <charconv>

namespace cli {
namespace {

constexpr int32_t kHighestAddress = 30;
constexpr int kSecondaryBase = 0x60;

// One to two decimal digits, 0 to 30.
std::optional<int32_t> addressNumber(std::string_view text) {
  int32_t value = -1;
  const char *end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Each number is one or two decimal digits from 0 to 30: "031", "31", "-1" and "" all fail.
  if (text.empty() || text.size() > 2 || error != std::errc{} || stop != end || value < 0 || value > kHighestAddress)
    return std::nullopt;
  return value;
}

}  // namespace

std::string GpibAddress::text() const {
  return secondary == 0 ? std::to_string(primary) : std::to_string(primary) + "," + std::to_string(secondary);
}

std::optional<GpibAddress> parseGpibAddress(std::string_view text, std::string *why) {
  auto fail = [&](const std::string &reason) -> std::optional<GpibAddress> {
    if (why != nullptr) *why = reason;
    return std::nullopt;
  };
  // Without a comma, substr(0, npos) takes the whole text as the primary address.
  const size_t comma = text.find(',');
  const auto primary = addressNumber(text.substr(0, comma));
  if (!primary) return fail("'" + std::string(text) + "' is not a GPIB address P or P,S (each 0 to 30)");
  GpibAddress address{*primary, 0};
  if (comma == std::string_view::npos) return address;
  const auto secondary = addressNumber(text.substr(comma + 1));
  if (!secondary) return fail("'" + std::string(text) + "' is not a GPIB address P or P,S (each 0 to 30)");
  // A secondary address is refused for primary 0.
  if (*primary == 0) return fail("'" + std::string(text) + "': address 0 is the gateway itself, without secondary addresses");
  // Secondary 0 cannot be given, because 0 in GpibAddress means no secondary address.
  if (*secondary == 0)
    return fail("'" + std::string(text) + "': the gateway's links take secondary addresses 1 to 30; for none give " +
                std::to_string(*primary));
  address.secondary = *secondary;
  return address;
}

std::string listenerText(int16_t entry) {
  // The low byte holds the primary address and the high byte holds 0x60 plus the secondary. For
  // example, 0x6505 has low byte 5 and high byte 0x65 (101), which gives "5,5"; a high byte of 0
  // gives "5".
  const int primary = entry & 0xFF;
  const int high = (entry >> 8) & 0xFF;
  if (high == 0) return std::to_string(primary);
  return std::to_string(primary) + "," + std::to_string(high - kSecondaryBase);
}

CLI::Validator gpibAddressCheck() {
  return CLI::Validator(
      [](std::string &text) {
        std::string why;
        // The empty string means accepted; otherwise parseGpibAddress's reason becomes the usage
        // error.
        return parseGpibAddress(text, &why) ? std::string() : why;
      },
      "P[,S]");
}

}  // namespace cli
