// ADDRESS on the command line: a GPIB address "P" or "P,S" (primary and
// secondary address, each 0 to 30). Primary 0 is the gateway's own
// interface, which talks to the gateway's command interpreter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace cli {

struct GpibAddress {
  int32_t primary = 0;
  int32_t secondary = 0;  // 0: none (a link cannot name secondary address 0)

  std::string text() const;
};

// The address in `text`, or nothing with the reason in `why`.
std::optional<GpibAddress> parseGpibAddress(std::string_view text, std::string *why = nullptr);

// The address of a listener-search entry: the primary address, or
// (0x60 + n) * 256 + primary for one that answers at secondary address n.
std::string listenerText(int16_t entry);

// Refuses ADDRESS text that parseGpibAddress does not take (a usage error).
CLI::Validator gpibAddressCheck();

}  // namespace cli
