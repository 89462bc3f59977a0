// Programs, procedures and sizes shared by the library's operations.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc {

inline constexpr size_t kCallBufferSize = 1196;
inline constexpr size_t kReplyBufferSize = 1116;
inline constexpr size_t kArgumentsOffset = 44;
inline constexpr size_t kResultsOffset = 28;
// The largest reply record (after its mark) the reply buffer holds.
inline constexpr size_t kMaxReplyLength = kReplyBufferSize - 4;

inline constexpr uint32_t kPortmapProgram = 100000;
inline constexpr uint32_t kPortmapVersion = 2;
inline constexpr uint32_t kPortmapGetPort = 3;
inline constexpr uint16_t kPortmapPort = 111;

inline constexpr uint32_t kCoreProgram = 395183;
inline constexpr uint32_t kAbortProgram = 395184;
inline constexpr uint32_t kInterruptProgram = 395185;
inline constexpr uint32_t kInstrumentVersion = 1;

inline constexpr uint32_t kConfigProgram = 1515151515;
inline constexpr uint32_t kConfigVersion = 1;
inline constexpr uint16_t kConfigFixedPort = 5556;

inline constexpr uint32_t kProtocolTcp = 6;

inline constexpr int32_t kDefaultReplyTimeoutMs = 30000;

}  // namespace lanrpc
