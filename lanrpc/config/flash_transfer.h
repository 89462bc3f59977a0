// The flash transfer shared by image and page programming: a byte stream
// cut into data records of at most 1024 bytes, each block of up to 64 KiB
// closed by a block-end record, one record in flight at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc {

// Largest chunk one data record carries, and the bytes of one block.
inline constexpr size_t kFlashChunk = 1024;
inline constexpr size_t kFlashBlock = 65536;

// Sends `length` bytes of `stream` to the flash starting at `blockBase`
// over the configuration channel. 6 when the channel is closed, else the first failing record's transport code (1 to 4) or
// unit status, 0 when every record was accepted. The session's progress
// callback, if any, hears of each accepted data record.
int32_t transferToFlash(const uint8_t *stream, size_t length, uint32_t blockBase);

}  // namespace lanrpc
