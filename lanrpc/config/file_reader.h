// Reading the files that flash operations send, whole and bounded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc {

// Reads up to `capacity` bytes of the file `path` (binary) into `into`;
// `count` receives how many arrived. False when the file cannot be opened
// or a read fails (a directory, an I/O error): nothing half-read is used.
bool readFileBounded(const char *path, uint8_t *into, size_t capacity, size_t &count);

}  // namespace lanrpc
