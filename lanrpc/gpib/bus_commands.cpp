// GPIB bus commands of the gateway: raw command bytes, ATN, REN, IFC, bus
// status items and the gateway's own bus address.
#include <cstring>

#include "core/device_params.h"
#include "gpib/docmd_call.h"

namespace lanrpc {
namespace {

constexpr uint32_t kCmdSendCommand = 0x20000;
constexpr uint32_t kCmdBusStatus = 0x20001;
constexpr uint32_t kCmdAtnControl = 0x20002;
constexpr uint32_t kCmdRenControl = 0x20003;
constexpr uint32_t kCmdBusAddress = 0x2000A;
constexpr uint32_t kCmdIfcControl = 0x20010;

constexpr int32_t kBusAddressItem = 8;
constexpr size_t kMaxCommandBytes = 128;

// The low 16 bits of a value, high byte first: 0x1234 becomes {0x12, 0x34}.
struct Half {
  uint8_t bytes[2];
  explicit Half(uint32_t value) : bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)} {}
};

// Used by commands that need no refusal check and the fixed argument length.
const CoreRequest kPlainRequest{kDeviceDocmd, kDocmdArgLength};

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL queryBusStatus(int32_t lid, int32_t selector, int32_t *value) {
  const Half item(static_cast<uint32_t>(selector));
  // A null value pointer is refused with -1.
  const CoreRequest request{.procedure = kDeviceDocmd, .argLength = kDocmdArgLength, .refused = value == nullptr ? -1 : 0};
  return docmdOperation(request, lid, {kCmdBusStatus, 2, item.bytes, 2}, [&](XdrReader &results) {
    results.word();  // data_out length: the value is its first two bytes whatever it states
    size_t arrived = 0;
    const uint8_t *data = results.bytes(2, arrived);
    // Bytes that did not arrive count as 0. If only 0x05 came, high is 5 and low is 0, giving
    // 1280.
    const uint32_t high = arrived > 0 ? data[0] : 0;
    const uint32_t low = arrived > 1 ? data[1] : 0;
    *value = static_cast<int32_t>(high * 256 + low);
  });
}

LANRPC_API int32_t LANRPC_CALL sendIFC(int32_t lid) {
  return docmdOperation(kPlainRequest, lid, {kCmdIfcControl, 0, nullptr, 0});
}

LANRPC_API int32_t LANRPC_CALL sendCmd(int32_t lid, const char *bytes) {
  // The bound of 129 keeps the scan short of longer strings while still measuring them as too long
  // to accept.
  const size_t length = bytes != nullptr ? strnlen(bytes, kMaxCommandBytes + 1) : 0;
  const bool accepted = length >= 1 && length <= kMaxCommandBytes;
  // The argument length is 4*((length+2)/4)+35. One byte gives 35, five give 39, and 128 give 163.
  const CoreRequest request{.procedure = kDeviceDocmd,
                            .argLength = static_cast<int32_t>(4 * ((length + 2) / 4) + 35),
                            .refused = accepted ? 0 : -1};
  return docmdOperation(request, lid, {kCmdSendCommand, 1, reinterpret_cast<const uint8_t *>(bytes), length});
}

LANRPC_API int32_t LANRPC_CALL setATN(int32_t lid, int32_t flag) {
  const Half state(flag != 0 ? 1 : 0);
  return docmdOperation(kPlainRequest, lid, {kCmdAtnControl, 1, state.bytes, 2});
}

LANRPC_API int32_t LANRPC_CALL setREN(int32_t lid, int32_t flag) {
  // The REN state goes as a four-byte word with the flag in the last byte, where ATN uses two
  // bytes.
  const uint8_t state[4] = {0, 0, 0, static_cast<uint8_t>(flag != 0 ? 1 : 0)};
  // Unlike the other commands here, sendFailed is set to -1.
  const CoreRequest request{.procedure = kDeviceDocmd, .argLength = kDocmdArgLength, .sendFailed = -1};
  return docmdOperation(request, lid, {kCmdRenControl, 1, state, 4});
}

LANRPC_API int32_t LANRPC_CALL busAddress(int32_t lid, int32_t *address) {
  // The gateway's bus address is bus status item 8.
  return queryBusStatus(lid, kBusAddressItem, address);
}

LANRPC_API int32_t LANRPC_CALL setBusAddress(int32_t lid, int32_t address) {
  // Only the low 16 bits of the address are sent, high byte first.
  const Half value(static_cast<uint32_t>(address));
  return docmdOperation(kPlainRequest, lid, {kCmdBusAddress, 1, value.bytes, 2});
}

}  // extern "C"
