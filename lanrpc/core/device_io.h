// Writing a message to a device and reading its reply, for both families
// of exports.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc {

// Sends `length` bytes in one write call; `written` (optional) receives the
// count the device reports. The result of device_write.
int32_t deviceWrite(int32_t lid, int32_t flags, const void *data, size_t length, int32_t *written);
// Reads at most *count bytes into `buffer`; *count becomes the number
// stored, `reason` (optional) the device's reason bits. The result of
// device_read.
int32_t deviceRead(int32_t lid, int32_t flags, char *buffer, int32_t *count, char termChar, int32_t *reason);

}  // namespace lanrpc
