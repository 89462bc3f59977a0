// Status words of the configuration program and the direction argument.
#pragma once

#include "dispatcher.hpp"

#include <cstdint>

namespace unitsim::programs {

inline constexpr uint32_t kConfigDone = 0;
inline constexpr uint32_t kConfigRefused = 1;  // a value or direction the unit does not accept
inline constexpr uint32_t kConfigLocked = 2;   // an identity write while the calibration lock is on
inline constexpr uint32_t kDirectionRead = 0;
inline constexpr uint32_t kDirectionWrite = 1;

// The status of a read or write: a turned-down call's status, a refused
// direction, else what `write` (called only for a write) decides.
template <typename Write>
uint32_t configStatus(const CallContext &context, uint32_t direction, Write &&write)
{
    if (context.turnDownWith)
        return *context.turnDownWith;
    if (direction == kDirectionRead)
        return kConfigDone;
    if (direction != kDirectionWrite)
        return kConfigRefused;
    return write();
}

} // namespace unitsim::programs
