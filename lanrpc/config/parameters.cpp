// The unit's word-valued settings: one table gives each its procedure, the
// check a written value must pass and when the unit's value is copied back.
#include "config/config_call.h"

namespace lanrpc {
namespace {

enum class Kind {
  Integer,  // sent and returned unchanged; copied back after every completed exchange
  Switch,   // 0 or 1 when written; copied back like an integer
  EosChar,  // 0 to 255 when written; copied back like an integer
  Address,  // an IPv4 address; copied back only on a read the unit accepted
};

struct Setting {
  uint32_t procedure;
  Kind kind;
};

constexpr Setting kCommTimeout{6, Kind::Integer};
constexpr Setting kStaticIpMode{8, Kind::Switch};
constexpr Setting kIpNumber{9, Kind::Address};
constexpr Setting kNetmask{10, Kind::Address};
constexpr Setting kGateway{11, Kind::Address};
constexpr Setting kKeepalive{12, Kind::Integer};
constexpr Setting kGpibAddress{13, Kind::Integer};
constexpr Setting kSystemController{14, Kind::Switch};
constexpr Setting kRenMode{15, Kind::Switch};
constexpr Setting kEos8bitMode{16, Kind::Switch};
constexpr Setting kAutoEosMode{17, Kind::Switch};
constexpr Setting kEosActiveMode{18, Kind::Switch};
constexpr Setting kEosChar{19, Kind::EosChar};
constexpr Setting kAgilentMode{27, Kind::Switch};
constexpr Setting kActivate6285{28, Kind::Switch};

bool writable(Kind kind, uint32_t value) {
  const auto number = static_cast<int32_t>(value);
  switch (kind) {
    case Kind::Switch: return number == 0 || number == 1;
    case Kind::EosChar: return number >= 0 && number <= 255;
    case Kind::Integer:
    case Kind::Address: return true;
  }
  return false;
}

bool copiedBack(Kind kind, int32_t direction, int32_t status) {
  return kind != Kind::Address || (direction == 0 && status == 0);
}

int32_t wordSetting(const Setting &setting, int32_t direction, uint32_t *value) {
  const bool accepted =
      validDirection(direction) && value != nullptr && (direction == 0 || writable(setting.kind, *value));
  return configOperation(
      {setting.procedure, 8, accepted, 2}, [&](XdrWriter &args) { args.integer(direction).word(*value); },
      [&](int32_t status, XdrReader &results) {
        const uint32_t reported = results.word();
        if (copiedBack(setting.kind, direction, status)) *value = reported;
        return status;
      });
}

// The signed settings share the word with their caller's variable.
int32_t wordSetting(const Setting &setting, int32_t direction, int32_t *value) {
  return wordSetting(setting, direction, reinterpret_cast<uint32_t *>(value));
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL comm_timeout(int32_t d, int32_t *v) { return wordSetting(kCommTimeout, d, v); }
LANRPC_API int32_t LANRPC_CALL static_ip_mode(int32_t d, int32_t *v) { return wordSetting(kStaticIpMode, d, v); }
LANRPC_API int32_t LANRPC_CALL ip_number(int32_t d, uint32_t *v) { return wordSetting(kIpNumber, d, v); }
LANRPC_API int32_t LANRPC_CALL netmask(int32_t d, uint32_t *v) { return wordSetting(kNetmask, d, v); }
LANRPC_API int32_t LANRPC_CALL gateway(int32_t d, uint32_t *v) { return wordSetting(kGateway, d, v); }
LANRPC_API int32_t LANRPC_CALL keepalive(int32_t d, int32_t *v) { return wordSetting(kKeepalive, d, v); }
LANRPC_API int32_t LANRPC_CALL gpib_address(int32_t d, int32_t *v) { return wordSetting(kGpibAddress, d, v); }
LANRPC_API int32_t LANRPC_CALL system_controller(int32_t d, int32_t *v) { return wordSetting(kSystemController, d, v); }
LANRPC_API int32_t LANRPC_CALL ren_mode(int32_t d, int32_t *v) { return wordSetting(kRenMode, d, v); }
LANRPC_API int32_t LANRPC_CALL eos_8bit_mode(int32_t d, int32_t *v) { return wordSetting(kEos8bitMode, d, v); }
LANRPC_API int32_t LANRPC_CALL auto_eos_mode(int32_t d, int32_t *v) { return wordSetting(kAutoEosMode, d, v); }
LANRPC_API int32_t LANRPC_CALL eos_active_mode(int32_t d, int32_t *v) { return wordSetting(kEosActiveMode, d, v); }
LANRPC_API int32_t LANRPC_CALL eos_char(int32_t d, int32_t *v) { return wordSetting(kEosChar, d, v); }
LANRPC_API int32_t LANRPC_CALL agilent_mode(int32_t d, int32_t *v) { return wordSetting(kAgilentMode, d, v); }
LANRPC_API int32_t LANRPC_CALL activate6285(int32_t d, int32_t *v) { return wordSetting(kActivate6285, d, v); }

}  // extern "C"
