/*
 * Opens the file in binary mode, reads up to capacity bytes in one fread, and fails on an open or
 * read error.
 */
#include "config/file_reader.h"

#include <cstdio>

namespace lanrpc {

bool readFileBounded(const char *path, uint8_t *into, size_t capacity, size_t &count) {
  count = 0;
  if (path == nullptr) return false;
  std::FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  // A longer file is cut off silently, so callers compare count with capacity.
  count = std::fread(into, 1, capacity, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

}  // namespace lanrpc
