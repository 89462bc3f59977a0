// flash_webservice: web pages packed into one 64 KiB page image with a
// directory in front, sent to the web-page area.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "config/config_call.h"
#include "config/file_reader.h"
#include "config/flash_transfer.h"

namespace lanrpc {
namespace {

constexpr uint32_t kPageAreaBase = 0xF0000;
constexpr size_t kDirectoryEntries = 32;
constexpr size_t kEntrySize = 32;
constexpr size_t kDirectorySize = kDirectoryEntries * kEntrySize;
// Longest name a directory entry holds with its NUL.
constexpr size_t kMaxName = 27;
// Largest page file plus one: a file that fills this much is too large.
constexpr size_t kPageReadLimit = kFlashBlock - kDirectorySize;

void putLittle16(uint8_t *at, size_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// A name is refused when its entry cannot hold it or when it reaches
// outside the working directory's own files.
bool acceptableName(std::string_view name) {
  return name.size() <= kMaxName && name.find('\\') == std::string_view::npos &&
         name.find('/') == std::string_view::npos;
}

// Builds the page image from the ':'-separated list; 0, or 5 for a name or
// file that cannot be stored. The list ends at its first empty name.
int32_t buildPageImage(std::string_view list, uint8_t *image, uint8_t *work) {
  size_t position = kDirectorySize;
  size_t start = 0;
  for (size_t entry = 0; start <= list.size(); ++entry) {
    const size_t colon = std::min(list.find(':', start), list.size());
    const std::string_view name = list.substr(start, colon - start);
    start = colon + 1;
    if (name.empty()) break;
    // A listed page that has no directory entry left would be lost.
    if (entry == kDirectoryEntries) return kConfigRefused;
    if (!acceptableName(name)) return kConfigRefused;
    uint8_t *slot = image + entry * kEntrySize;
    std::memcpy(slot, name.data(), name.size());
    const std::string path(name);
    size_t count = 0;
    if (!readFileBounded(path.c_str(), work, kPageReadLimit, count)) return kConfigRefused;
    if (count == kPageReadLimit || position + count > kFlashBlock) return kConfigRefused;
    putLittle16(slot + 28, position);
    putLittle16(slot + 30, count);
    std::memcpy(image + position, work, count);
    position += count;
  }
  return 0;
}

}  // namespace
}  // namespace lanrpc

extern "C" LANRPC_API int32_t LANRPC_CALL flash_webservice(const char *list) {
  using namespace lanrpc;
  if (list == nullptr) return kConfigRefused;
  std::unique_ptr<uint8_t[]> image(new (std::nothrow) uint8_t[kFlashBlock]());
  std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kPageReadLimit]);
  if (!image || !work) return kConfigNoBuffers;
  const int32_t built = buildPageImage(list, image.get(), work.get());
  if (built != 0) return built;
  return transferToFlash(image.get(), kFlashBlock, kPageAreaBase);
}
