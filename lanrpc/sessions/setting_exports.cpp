// The unit's settings by name, for the second family: the names are those
// of the exports that read and write them.
#include <cstring>
#include <iterator>

#include "sessions/family_call.h"

using namespace lanrpc;

namespace {

using SignedSetting = int32_t(LANRPC_CALL *)(int32_t, int32_t *);
using AddressSetting = int32_t(LANRPC_CALL *)(int32_t, uint32_t *);
using TextSetting = int32_t(LANRPC_CALL *)(int32_t, char *);

// Each entry sets exactly one of the three call forms and leaves the other two null; a non-null
// text marks a text setting.
struct NamedSetting {
  const char *name;
  SignedSetting word;
  AddressSetting address;
  TextSetting text;
};

// The order here is the order lanrpc_setting_name enumerates: index 0 is comm_timeout, index 16 is
// hostname, and index 17 gives null.
constexpr NamedSetting kSettings[] = {
    {"comm_timeout", comm_timeout, nullptr, nullptr},
    {"static_ip_mode", static_ip_mode, nullptr, nullptr},
    {"ip_number", nullptr, ip_number, nullptr},
    {"netmask", nullptr, netmask, nullptr},
    {"gateway", nullptr, gateway, nullptr},
    {"keepalive", keepalive, nullptr, nullptr},
    {"gpib_address", gpib_address, nullptr, nullptr},
    {"system_controller", system_controller, nullptr, nullptr},
    {"ren_mode", ren_mode, nullptr, nullptr},
    {"eos_8bit_mode", eos_8bit_mode, nullptr, nullptr},
    {"auto_eos_mode", auto_eos_mode, nullptr, nullptr},
    {"eos_active_mode", eos_active_mode, nullptr, nullptr},
    {"eos_char", eos_char, nullptr, nullptr},
    {"agilent_mode", agilent_mode, nullptr, nullptr},
    {"activate6285", activate6285, nullptr, nullptr},
    {"interface_name", nullptr, nullptr, interface_name},
    {"hostname", nullptr, nullptr, hostname},
};

// The longest text setting, and the buffer the text exports fill.
constexpr size_t kMaxText = 32;

// Linear search by exact, case-sensitive match. A null or unknown name gives null, which each
// caller turns into LANRPC_E_UNKNOWN_NAME.
const NamedSetting *find(const char *name) {
  if (name == nullptr) return nullptr;
  for (const NamedSetting &setting : kSettings)
    if (std::strcmp(setting.name, name) == 0) return &setting;
  return nullptr;
}

// Runs one numeric setting on the session; direction 0 reads and 1 writes. Address settings take
// value as it is. Signed settings go through an int32_t copy that keeps the bits, so -1 travels as
// 0xFFFFFFFF in both directions.
int32_t wordSetting(lanrpc_session *s, const NamedSetting &setting, int32_t direction, uint32_t &value) {
  return onSession(s, Reporting::Config, [&] {
    if (setting.address != nullptr) return setting.address(direction, &value);
    auto signedValue = static_cast<int32_t>(value);
    const int32_t result = setting.word(direction, &signedValue);
    value = static_cast<uint32_t>(signedValue);
    return result;
  });
}

}  // namespace

extern "C" {

LANRPC_API const char *LANRPC_CALL lanrpc_setting_name(int32_t index) {
  // A caller enumerates the names by counting up from 0 until it gets null.
  if (index < 0 || static_cast<size_t>(index) >= std::size(kSettings)) return nullptr;
  return kSettings[index].name;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_setting_is_text(const char *name) {
  const NamedSetting *setting = find(name);
  // 1 for a text setting, 0 for a numeric one, LANRPC_E_UNKNOWN_NAME for anything else.
  return setting == nullptr ? LANRPC_E_UNKNOWN_NAME : setting->text != nullptr ? 1 : 0;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_get_setting(lanrpc_session *s, const char *name, uint32_t *value) {
  const NamedSetting *setting = find(name);
  // Text settings are refused here as unknown; they go through lanrpc_get_text and
  // lanrpc_set_text.
  if (setting == nullptr || setting->text != nullptr) return LANRPC_E_UNKNOWN_NAME;
  if (value == nullptr) return LANRPC_E_ARGUMENT;
  // The value is read into a local, so *value stays untouched when the call fails.
  uint32_t read = 0;
  const int32_t result = wordSetting(s, *setting, 0, read);
  if (result == LANRPC_OK) *value = read;
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_setting(lanrpc_session *s, const char *name, uint32_t value) {
  const NamedSetting *setting = find(name);
  if (setting == nullptr || setting->text != nullptr) return LANRPC_E_UNKNOWN_NAME;
  return wordSetting(s, *setting, 1, value);
}

LANRPC_API int32_t LANRPC_CALL lanrpc_get_text(lanrpc_session *s, const char *name, char *text, int32_t room) {
  const NamedSetting *setting = find(name);
  if (setting == nullptr || setting->text == nullptr) return LANRPC_E_UNKNOWN_NAME;
  // The caller's buffer must hold kMaxText characters plus the terminator (33 bytes) whatever the
  // setting's real length, because the export is handed a buffer of that size.
  if (text == nullptr || room < static_cast<int32_t>(kMaxText) + 1) return LANRPC_E_ARGUMENT;
  char read[kMaxText + 1] = {};
  const int32_t result = onSession(s, Reporting::Config, [&] { return setting->text(0, read); });
  // All 33 bytes are copied, zero-filled past the text, and only on success.
  if (result == LANRPC_OK) std::memcpy(text, read, sizeof read);
  return result;
}

LANRPC_API int32_t LANRPC_CALL lanrpc_set_text(lanrpc_session *s, const char *name, const char *text) {
  const NamedSetting *setting = find(name);
  if (setting == nullptr || setting->text == nullptr) return LANRPC_E_UNKNOWN_NAME;
  // A text longer than 32 characters is refused, not cut. The zero-filled copy gives the export a
  // full 33-byte buffer even when the caller's string is shorter.
  if (text == nullptr || std::strlen(text) > kMaxText) return LANRPC_E_ARGUMENT;
  char written[kMaxText + 1] = {};
  std::memcpy(written, text, std::strlen(text));
  return onSession(s, Reporting::Config, [&] { return setting->text(1, written); });
}

}  // extern "C"
