// Device calls without data: status byte, trigger, clear, remote, local,
// lock, unlock, and abort on the abort channel.
#include "core/core_call.h"
#include "core/device_params.h"

namespace lanrpc {
namespace {

// Procedure numbers of the device program; abort alone is sent to the abort program on the abort
// channel.
constexpr uint32_t kDeviceAbort = 1;
constexpr uint32_t kDeviceReadStb = 13;
constexpr uint32_t kDeviceTrigger = 14;
constexpr uint32_t kDeviceClear = 15;
constexpr uint32_t kDeviceRemote = 16;
constexpr uint32_t kDeviceLocal = 17;
constexpr uint32_t kDeviceLock = 18;
constexpr uint32_t kDeviceUnlock = 19;

// Device_GenericParms: lid, flags (always 0), lock time-out, I/O time-out.
template <typename Decode>
int32_t genericCall(const CoreRequest &request, int32_t lid, int32_t lockTimeout, Decode &&decode) {
  // The flags word always goes out as 0 and the I/O time-out is always kIoTimeout; only the lock
  // time-out differs between callers.
  return coreOperation(
      request, [&](XdrWriter &args) { args.integer(lid).integer(0).integer(lockTimeout).integer(kIoTimeout); },
      decode);
}

// For calls whose reply carries nothing after the error word.
int32_t genericCall(const CoreRequest &request, int32_t lid, int32_t lockTimeout) {
  return genericCall(request, lid, lockTimeout, [](XdrReader &) {});
}

// Remote and local report a failed send as -1.
CoreRequest localRemote(uint32_t procedure) {
  // With sendFailed set, coreOperation sends and receives in two steps, and a failed send returns
  // -1 rather than a transport code.
  return {.procedure = procedure, .argLength = 16, .sendFailed = -1};
}

// Device_Link: the link id alone.
int32_t linkCall(const CoreRequest &request, int32_t lid) {
  return coreOperation(request, [&](XdrWriter &args) { args.integer(lid); });
}

}  // namespace
}  // namespace lanrpc

using namespace lanrpc;

extern "C" {

LANRPC_API int32_t LANRPC_CALL device_readstb(int32_t lid, int16_t *status) {
  // A null status pointer is refused with -1 before anything is sent. resultWords 2 requires the
  // error word and the status word; only the low byte is kept, so 0x1C41 gives 0x41.
  return genericCall({.procedure = kDeviceReadStb, .argLength = 16, .refused = status == nullptr ? -1 : 0, .resultWords = 2}, lid,
                     kControlLockTimeout,
                     [&](XdrReader &results) { *status = static_cast<int16_t>(results.word() & 0xFFu); });
}

LANRPC_API int32_t LANRPC_CALL device_trigger(int32_t lid) {
  return genericCall({kDeviceTrigger, 16}, lid, kControlLockTimeout);
}

LANRPC_API int32_t LANRPC_CALL device_clear(int32_t lid) {
  return genericCall({kDeviceClear, 16}, lid, kControlLockTimeout);
}

LANRPC_API int32_t LANRPC_CALL device_remote(int32_t lid) {
  return genericCall(localRemote(kDeviceRemote), lid, kLocalRemoteLockTimeout);
}

LANRPC_API int32_t LANRPC_CALL device_local(int32_t lid) {
  return genericCall(localRemote(kDeviceLocal), lid, kLocalRemoteLockTimeout);
}

LANRPC_API int32_t LANRPC_CALL device_lock(int32_t lid, int32_t flags, int32_t lockTimeout) {
  // Lock sends the caller's own flags and lock time-out rather than the generic fixed values.
  return coreOperation({kDeviceLock, 12},
                       [&](XdrWriter &args) { args.integer(lid).integer(flags).integer(lockTimeout); });
}

LANRPC_API int32_t LANRPC_CALL device_unlock(int32_t lid) { return linkCall({kDeviceUnlock, 4}, lid); }

LANRPC_API int32_t LANRPC_CALL device_abort(int32_t lid) {
  // Abort changes only the channel and program; it still needs the connection open.
  return linkCall({kDeviceAbort, 4, kAbortChannel, kAbortProgram}, lid);
}

}  // extern "C"
