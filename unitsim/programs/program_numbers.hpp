// Program numbers and protocol constants of the unit's RPC programs.
#pragma once

#include <cstdint>

namespace unitsim::programs {

inline constexpr uint32_t kPortmap = 100000;
inline constexpr uint32_t kPortmapVersion = 2;
inline constexpr uint32_t kCore = 395183;
inline constexpr uint32_t kAbort = 395184;
inline constexpr uint32_t kInterrupt = 395185;
inline constexpr uint32_t kConfig = 1515151515;
inline constexpr uint32_t kVersion1 = 1;

inline constexpr uint32_t kProtocolTcp = 6;
inline constexpr uint32_t kProtocolUdp = 17;

// Device error codes of the core and abort programs.
inline constexpr uint32_t kNoError = 0;
inline constexpr uint32_t kDeviceNotAccessible = 3;
inline constexpr uint32_t kInvalidLinkId = 4;
inline constexpr uint32_t kParameterError = 5;
inline constexpr uint32_t kOperationNotSupported = 8;
inline constexpr uint32_t kDeviceLocked = 11;
inline constexpr uint32_t kNoLockHeld = 12;
inline constexpr uint32_t kIoTimeout = 15;
inline constexpr uint32_t kIoError = 17;

} // namespace unitsim::programs
