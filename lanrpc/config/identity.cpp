// The unit's identity: firmware revision text, identification string,
// error log, serial number and MAC address.
#include <algorithm>
#include <cstring>

#include "config/config_call.h"

namespace lanrpc {
namespace {

constexpr uint32_t kFwRevision = 24;
constexpr uint32_t kIdnReply = 25;
constexpr uint32_t kErrorLogger = 26;
constexpr uint32_t kSerialNumber = 10001;
constexpr uint32_t kMacAddress = 10002;

// The 8-byte field of the revision, serial number and MAC address calls.
constexpr size_t kField = 8;
constexpr size_t kMaxRevision = kField - 1;
constexpr size_t kMacBytes = 6;
constexpr int32_t kMaxLogValues = 270;

// Copies the text that starts at the reader into `text`, up to its NUL or
// `limit` characters or the end of what arrived, and terminates it.
void copyText(XdrReader &results, size_t limit, char *text) {
  size_t arrived = 0;
  const uint8_t *chars = results.bytes(limit, arrived);
  const void *nul = std::memchr(chars, 0, arrived);
  const size_t length = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - chars) : arrived;
  std::memcpy(text, chars, length);
  text[length] = '\0';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// The first 12 characters of the text, in pairs, as 6 bytes; the text
// ends at its terminator, and every character that is not a hexadecimal
// digit counts 0.
void macToBytes(const char *text, uint8_t (&bytes)[kField]) {
  char digits[2 * kMacBytes] = {};
  std::memcpy(digits, text, strnlen(text, sizeof digits));
  for (size_t i = 0; i < kMacBytes; ++i)
    bytes[i] = static_cast<uint8_t>(hexValue(digits[2 * i]) * 16 + hexValue(digits[2 * i + 1]));
}

void bytesToMac(const uint8_t *bytes, size_t arrived, char *text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < kMacBytes; ++i) {
    const uint8_t byte = i < arrived ? bytes[i] : 0;
    text[2 * i] = kDigits[byte >> 4];
    text[2 * i + 1] = kDigits[byte & 0xF];
  }
  text[2 * kMacBytes] = '\0';
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL fw_revision(int32_t direction, char *text) {
  uint8_t field[kField] = {};
  if (direction == 1 && text != nullptr) std::memcpy(field, text, strnlen(text, kMaxRevision));
  return configOperation(
      {kFwRevision, 16, validDirection(direction) && text != nullptr, 2},
      [&](XdrWriter &args) { args.integer(direction).opaque(field, kField); },
      [&](int32_t status, XdrReader &results) {
        results.word();  // length: the text runs to its NUL
        copyText(results, kReplyBufferSize, text);
        return status;
      });
}

LANRPC_API int32_t LANRPC_CALL idnReply(char *text) {
  return configOperation(
      {kIdnReply, 0, text != nullptr, 2}, [](XdrWriter &) {},
      [&](int32_t status, XdrReader &results) {
        if (status == 0) copyText(results, results.word(), text);
        return status;
      },
      [&](int32_t transport, RpcCall &call) {
        text[0] = '\0';
        return call.rejectedWordOr(transport);
      });
}

LANRPC_API int32_t LANRPC_CALL errorLogger(int32_t *logCount, int32_t *logValues) {
  return configOperation(
      {kErrorLogger, 0, logCount != nullptr && logValues != nullptr, 2}, [](XdrWriter &) {},
      [&](int32_t, XdrReader &results) {
        const int32_t claimed = std::min(results.integer(), kMaxLogValues);
        int32_t stored = 0;
        while (stored < claimed && results.available() >= 4) logValues[stored++] = results.integer();
        *logCount = stored;
        return 0;  // the status is not examined
      },
      [&](int32_t transport, RpcCall &call) {
        *logCount = 0;
        return call.rejectedWordOr(transport);
      });
}

LANRPC_API int32_t LANRPC_CALL serial_number(int32_t direction, char *serial8) {
  return configOperation(
      {kSerialNumber, 16, validDirection(direction) && serial8 != nullptr, 2},
      [&](XdrWriter &args) { args.integer(direction).opaque(serial8, kField); },
      [&](int32_t status, XdrReader &results) {
        size_t arrived = 0;
        const uint8_t *bytes = results.bytes(std::min<uint32_t>(results.word(), kField), arrived);
        std::memcpy(serial8, bytes, arrived);
        return status;
      });
}

LANRPC_API int32_t LANRPC_CALL mac_address(int32_t direction, char *text) {
  uint8_t field[kField] = {};
  if (text != nullptr) macToBytes(text, field);
  return configOperation(
      {kMacAddress, 16, validDirection(direction) && text != nullptr, 2},
      [&](XdrWriter &args) { args.integer(direction).opaque(field, kField); },
      [&](int32_t status, XdrReader &results) {
        results.word();  // length: always six address bytes
        size_t arrived = 0;
        const uint8_t *bytes = results.bytes(kMacBytes, arrived);
        bytesToMac(bytes, arrived, text);
        return status;
      });
}

}  // extern "C"
