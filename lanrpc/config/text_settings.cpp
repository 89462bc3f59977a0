// Text settings of the configuration program: the GPIB interface name and
// the network host name.
#include <algorithm>
#include <cstring>

#include "config/config_call.h"
#include "config/text_settings.h"

namespace lanrpc {
namespace {

// Longest text written, and longest copied back into a caller's buffer
// (which holds this many characters and a NUL).
constexpr size_t kMaxText = 32;
constexpr uint32_t kInterfaceName = 1;
constexpr uint32_t kHostname = 7;

int32_t textSetting(uint32_t procedure, int32_t direction, char *text, size_t room) {
  const size_t length = direction == 1 && text != nullptr ? std::strlen(text) : 0;
  const bool accepted = validDirection(direction) && text != nullptr && length <= kMaxText;
  return configOperation(
      {procedure, static_cast<int32_t>(length) + 11, accepted, 2},
      [&](XdrWriter &args) { args.integer(direction).opaque(text, length); },
      [&](int32_t status, XdrReader &results) {
        if (status == 0 && direction == 0) {
          const uint32_t claimed = results.word();
          size_t arrived = 0;
          const uint8_t *chars = results.bytes(std::min<size_t>(claimed, room), arrived);
          std::memcpy(text, chars, arrived);
          text[arrived] = '\0';
        }
        return status;
      });
}

}  // namespace

int32_t readInterfaceName(char *text, size_t room) { return textSetting(kInterfaceName, 0, text, room); }

}  // namespace lanrpc

extern "C" {

LANRPC_API int32_t LANRPC_CALL interface_name(int32_t direction, char *text) {
  return lanrpc::textSetting(lanrpc::kInterfaceName, direction, text, lanrpc::kMaxText);
}

LANRPC_API int32_t LANRPC_CALL hostname(int32_t direction, char *text) {
  return lanrpc::textSetting(lanrpc::kHostname, direction, text, lanrpc::kMaxText);
}

}  // extern "C"
