// Time-outs and flag bits the device calls send.
#pragma once

#include <cstdint>

namespace lanrpc {

// Milliseconds.
inline constexpr int32_t kIoTimeout = 3000;
inline constexpr int32_t kWriteLockTimeout = 1000;
inline constexpr int32_t kControlLockTimeout = 10000;
inline constexpr int32_t kLocalRemoteLockTimeout = 3000;

// Device flags.
inline constexpr int32_t kFlagWaitLock = 0x01;
inline constexpr int32_t kFlagEnd = 0x08;
inline constexpr int32_t kFlagTermCharSet = 0x80;

// An argument refused before anything is sent.
inline constexpr int32_t kArgumentRefused = 5;

}  // namespace lanrpc
