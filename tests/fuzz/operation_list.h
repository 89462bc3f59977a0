// The operations the operations fuzzer runs, in the order of their
// selector byte, and the layout of its inputs; shared with the seed writer.
// New operations go at the end, so that the saved inputs keep their
// meaning.
//
// Input: selector byte (operation = selector % count), flags byte, a 16-bit
// argument (big-endian), then the reply records the peer answers the
// operation's calls with, one record per call, in order.
#pragma once

#include <cstddef>
#include <cstdint>

#define LANRPC_FUZZ_OPERATIONS(X) \
  X(create_link)                  \
  X(destroy_link)                 \
  X(device_write)                 \
  X(device_read)                  \
  X(device_readstb)               \
  X(device_trigger)               \
  X(device_clear)                 \
  X(device_remote)                \
  X(device_local)                 \
  X(device_lock)                  \
  X(device_unlock)                \
  X(device_abort)                 \
  X(device_enable_srq)            \
  X(queryBusStatus)               \
  X(sendIFC)                      \
  X(sendCmd)                      \
  X(setATN)                       \
  X(setREN)                       \
  X(busAddress)                   \
  X(setBusAddress)                \
  X(findListeners)                \
  X(devPresent)                   \
  X(initEth488)                   \
  X(interface_name)               \
  X(hostname)                     \
  X(reload_config)                \
  X(reload_factory)               \
  X(commit_config)                \
  X(reboot)                       \
  X(fw_revision)                  \
  X(idnReply)                     \
  X(errorLogger)                  \
  X(serial_number)                \
  X(mac_address)                  \
  X(comm_timeout)                 \
  X(static_ip_mode)               \
  X(ip_number)                    \
  X(netmask)                      \
  X(gateway)                      \
  X(keepalive)                    \
  X(gpib_address)                 \
  X(system_controller)            \
  X(ren_mode)                     \
  X(eos_8bit_mode)                \
  X(auto_eos_mode)                \
  X(eos_active_mode)              \
  X(eos_char)                     \
  X(agilent_mode)                 \
  X(activate6285)                 \
  X(addresses6285)                \
  X(flash_file)                   \
  X(destroy_intr_chan)

namespace fuzz {

enum class Operation : uint8_t {
#define LANRPC_FUZZ_ENUM(name) name,
  LANRPC_FUZZ_OPERATIONS(LANRPC_FUZZ_ENUM)
#undef LANRPC_FUZZ_ENUM
};

inline constexpr size_t kOperationCount = 0
#define LANRPC_FUZZ_COUNT(name) +1
    LANRPC_FUZZ_OPERATIONS(LANRPC_FUZZ_COUNT)
#undef LANRPC_FUZZ_COUNT
    ;

inline constexpr const char *kOperationNames[] = {
#define LANRPC_FUZZ_NAME(name) #name,
    LANRPC_FUZZ_OPERATIONS(LANRPC_FUZZ_NAME)
#undef LANRPC_FUZZ_NAME
};

// Flags byte.
inline constexpr uint8_t kFlagKeepXid = 0x01;   // reply xids stay as written
inline constexpr uint8_t kFlagWrite = 0x02;     // direction 1 (write) / the operation's other form
// Out of replies, the peer holds the channel open: bit 2 with bits 5 to 7
// clear, kept rare because each such input waits out a reply bound.
inline constexpr uint8_t kFlagHoldOpen = 0x04;
inline constexpr uint8_t kHoldOpenMask = 0xE4;
inline bool holdsOpen(uint8_t flags) { return (flags & kHoldOpenMask) == kFlagHoldOpen; }
inline constexpr uint8_t kFlagOptionA = 0x08;   // operation-specific
inline constexpr uint8_t kFlagOptionB = 0x10;   // operation-specific

inline constexpr size_t kInputHeader = 4;

}  // namespace fuzz
