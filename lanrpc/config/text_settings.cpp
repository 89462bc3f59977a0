// Text settings of the configuration program: the GPIB interface name and
// the network host name.
#include <algorithm>
#include <cstring>

#include "config/config_call.h"

namespace lanrpc {
namespace {

// Longest text written or copied back; the caller's buffer holds this
// many characters and a NUL.
constexpr size_t kMaxText = 32;

int32_t textSetting(uint32_t procedure, int32_t direction, char *text) {
  const size_t length = direction == 1 && text != nullptr ? std::strlen(text) : 0;
  const bool accepted = validDirection(direction) && text != nullptr && length <= kMaxText;
  return configOperation(
      {procedure, static_cast<int32_t>(length) + 11, accepted},
      [&](XdrWriter &args) { args.integer(direction).opaque(text, length); },
      [&](int32_t status, XdrReader &results) {
        if (status == 0 && direction == 0) {
          const uint32_t claimed = results.word();
          size_t arrived = 0;
          const uint8_t *chars = results.bytes(std::min<size_t>(claimed, kMaxText), arrived);
          std::memcpy(text, chars, arrived);
          text[arrived] = '\0';
        }
        return status;
      });
}

}  // namespace
}  // namespace lanrpc

extern "C" {

LANRPC_API int32_t LANRPC_CALL interface_name(int32_t direction, char *text) {
  return lanrpc::textSetting(1, direction, text);
}

LANRPC_API int32_t LANRPC_CALL hostname(int32_t direction, char *text) {
  return lanrpc::textSetting(7, direction, text);
}

}  // extern "C"
