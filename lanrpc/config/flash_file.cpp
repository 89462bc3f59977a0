// flash_file: one firmware image into one flash area, with the image's
// checksum byte appended.
#include <memory>
#include <new>

#include "config/byte_sum.h"
#include "config/config_call.h"
#include "config/file_reader.h"
#include "config/flash_transfer.h"

namespace lanrpc {
namespace {

// Largest image accepted; its stream adds one checksum byte (five blocks).
constexpr size_t kMaxImage = 327679;
// Room for the largest stream and the read that shows a file is too large.
constexpr size_t kImageBufferSize = 0x50400;

struct Area {
  int32_t selector;
  uint32_t blockBase;
};
constexpr Area kAreas[] = {
    {-1, 0x00000},  // boot
    {0, 0x10000},   // factory code
    {1, 0x50000},
    {100, 0x10000},  // factory code
    {101, 0x60000},  // user program
};

const Area *findArea(int32_t selector) {
  for (const Area &area : kAreas)
    if (area.selector == selector) return &area;
  return nullptr;
}

// The byte that makes the whole stream sum to 0 modulo 256.
uint8_t checksumByte(const uint8_t *bytes, size_t count) {
  return static_cast<uint8_t>(-byteSum(bytes, count));
}

}  // namespace
}  // namespace lanrpc

extern "C" LANRPC_API int32_t LANRPC_CALL flash_file(int32_t area, const char *path) {
  using namespace lanrpc;
  const Area *target = findArea(area);
  if (target == nullptr) return kConfigRefused;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kImageBufferSize]);
  if (!image) return kConfigNoBuffers;
  size_t length = 0;
  if (!readFileBounded(path, image.get(), kImageBufferSize, length)) return kConfigRefused;
  if (length < 1 || length > kMaxImage) return kConfigRefused;
  image[length] = checksumByte(image.get(), length);
  return transferToFlash(image.get(), length + 1, target->blockBase);
}
