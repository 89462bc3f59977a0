// Writing a message to a device and reading its reply.
#include "core/device_io.h"

#include <algorithm>
#include <cstring>

#include "core/core_call.h"
#include "core/device_params.h"
#include "rpc/constants.h"

namespace lanrpc {
namespace {

constexpr uint32_t kDeviceWrite = 11;
constexpr uint32_t kDeviceRead = 12;
// Fixed words of the write call before its text, plus what its requested
// length adds beyond them.
constexpr size_t kWriteOverhead = 23;
// The longest text one write call carries.
constexpr size_t kMaxWriteText = kCallBufferSize - kArgumentsOffset - kWriteOverhead;
// The most data a read reply can bring: error, reason and length come first.
constexpr int32_t kMaxReadRequest = static_cast<int32_t>(kReplyBufferSize - kResultsOffset - 12);

}  // namespace

int32_t deviceWrite(int32_t lid, int32_t flags, const void *data, size_t length, int32_t *written) {
  // The refusal code handed to coreOperation: -1 for null data, kArgumentRefused when the text is
  // longer than one write call can carry, 0 to go ahead.
  const int32_t refused = data == nullptr ? -1 : length > kMaxWriteText ? kArgumentRefused : 0;
  // The argument length is the text length plus the fixed overhead, so a 10-byte text declares 33.
  return coreOperation(
      {.procedure = kDeviceWrite,
       .argLength = static_cast<int32_t>(length + kWriteOverhead),
       .refused = refused,
       .resultWords = 2},
      [&](XdrWriter &args) {
        // The lock time-out is always kWriteLockTimeout here, whatever the flags; deviceRead sends
        // one only under kFlagWaitLock.
        args.integer(lid).integer(kIoTimeout).integer(kWriteLockTimeout).integer(flags).opaque(data, length);
      },
      [&](XdrReader &results) {
        const int32_t size = results.integer();
        // The reported count is stored only when the caller asked for it.
        if (written != nullptr) *written = size;
      });
}

int32_t deviceRead(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar, int32_t *reason) {
  // The short-circuit keeps *count from being read when count is null; a negative count is refused
  // with kArgumentRefused.
  const int32_t refused = buffer == nullptr || count == nullptr ? -1 : *count < 0 ? kArgumentRefused : 0;
  // Shared by both lambdas: the argument writer sets it and the result reader uses it to cap the
  // copy.
  int32_t requested = 0;
  return coreOperation(
      {.procedure = kDeviceRead, .argLength = 24, .refused = refused, .resultWords = 3},
      [&](XdrWriter &args) {
        // Capped so the reply fits the reply buffer, and never above the caller's *count. *count
        // is zeroed first, so a failed exchange reports nothing stored.
        requested = std::min(*count, kMaxReadRequest);
        *count = 0;
        const int32_t lockTimeout = (flags & kFlagWaitLock) != 0 ? kWriteLockTimeout : 0;
        // Sent only under kFlagTermCharSet. The cast through signed char makes a byte above 0x7F
        // negative, for example 0xFF becomes -1.
        const int32_t terminator = (flags & kFlagTermCharSet) != 0 ? static_cast<signed char>(termChar) : 0;
        args.integer(lid).integer(requested).integer(kIoTimeout).integer(lockTimeout).integer(flags).integer(
            terminator);
      },
      [&](XdrReader &results) {
        const int32_t bits = results.integer();
        if (reason != nullptr) *reason = bits;
        const uint32_t length = results.word();
        size_t arrived = 0;
        // Asks for no more than the device's declared length and no more than requested. With
        // requested 50 and a claimed 80, 50 are taken, or fewer if the reply ends early, so the
        // caller's buffer is never overrun.
        const uint8_t *data = results.bytes(std::min<uint32_t>(length, static_cast<uint32_t>(requested)), arrived);
        std::memcpy(buffer, data, arrived);
        *count = static_cast<int32_t>(arrived);
      },
      [](int32_t transport, RpcCall &call) { return call.rejectedWordOr(transport); });
}

}  // namespace lanrpc

extern "C" {

LANRPC_API int32_t LANRPC_CALL device_write(int32_t lid, int32_t flags, const char *text) {
  // A null text is passed with length 0 and refused with -1 by deviceWrite.
  return lanrpc::deviceWrite(lid, flags, text, text != nullptr ? std::strlen(text) : 0, nullptr);
}

LANRPC_API int32_t LANRPC_CALL device_read(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar) {
  // The reason bits are not reported to this export's callers.
  return lanrpc::deviceRead(lid, flags, buffer, count, termChar, nullptr);
}

}  // extern "C"
