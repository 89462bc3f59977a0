// flash_webservice's page list: the ':'-separated names the library packs
// into the page image, read from the working directory. The input is the
// list text; the directory holds a few small pages, pages at the size
// limits, pages at the name limits and a folder. A peer accepts every record, and the image the
// records carry is compared with one packed here from the same list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "fake_peer.h"
#include "lanrpc.h"

namespace {

using fuzz::Bytes;

constexpr size_t kImageSize = 65536;
constexpr size_t kEntries = 32;
constexpr size_t kEntrySize = 32;
constexpr size_t kDirectorySize = kEntries * kEntrySize;
constexpr size_t kMaxName = 27;
constexpr size_t kMaxPages = kImageSize - kDirectorySize;
constexpr size_t kChunk = 1024;
constexpr uint32_t kPageAreaBase = 0xF0000;
constexpr uint32_t kConfigProgram = 1515151515;
constexpr uint32_t kFlashProcedure = 10003;

std::string pagesDir;

void writePage(const std::string &name, size_t size, uint8_t seed) {
  std::FILE *file = std::fopen((pagesDir + "/" + name).c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  for (size_t i = 0; i < size; ++i) std::fputc(static_cast<uint8_t>(seed + i * 13), file);
  std::fclose(file);
}

void preparePages() {
  if (!pagesDir.empty()) return;
  pagesDir = std::string(fuzz::scratchDirectory()) + "/pages";
  FUZZ_CHECK(mkdir(pagesDir.c_str(), 0700) == 0);
  writePage("index.htm", 200, 1);
  writePage("style.css", 1000, 2);
  writePage("logo.gif", 3000, 3);
  writePage("empty.txt", 0, 4);
  writePage("half.bin", 40000, 5);          // two of them do not fit
  writePage("most.bin", kMaxPages - 1, 6);  // the largest page
  writePage("full.bin", kMaxPages, 7);      // one byte too many
  writePage(std::string(kMaxName, 'n'), 10, 8);
  // Pages whose names the list may not use: they exist, so only the name
  // rules refuse them.
  writePage(std::string(kMaxName + 1, 'n'), 10, 9);
  writePage("back\\slash.htm", 10, 10);
  FUZZ_CHECK(mkdir((pagesDir + "/folder").c_str(), 0700) == 0);
}

// The page's bytes, or nothing when it is not a regular file here.
std::optional<Bytes> readPage(const std::string &name) {
  const std::string path = pagesDir + "/" + name;
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void putLittle16(uint8_t *at, size_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// The image the list packs into, or nothing when the list is refused.
std::optional<Bytes> packedImage(std::string_view list) {
  Bytes image(kImageSize, 0);
  size_t position = kDirectorySize;
  size_t entry = 0;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    const std::string name(list.substr(start, colon - start));
    start = colon + 1;
    if (name.empty()) break;
    if (entry == kEntries) return std::nullopt;
    if (name.size() > kMaxName || name.find_first_of("/\\") != std::string::npos) return std::nullopt;
    const std::optional<Bytes> page = readPage(name);
    if (!page || page->size() >= kMaxPages || position + page->size() > kImageSize) return std::nullopt;
    uint8_t *slot = image.data() + entry * kEntrySize;
    std::memcpy(slot, name.data(), name.size());
    putLittle16(slot + 28, position);
    putLittle16(slot + 30, page->size());
    std::copy(page->begin(), page->end(), image.begin() + static_cast<std::ptrdiff_t>(position));
    position += page->size();
    ++entry;
  }
  return image;
}

// The image the flash records carry: data records in order, each with the
// sum of its bytes, then one block-end record for the whole block.
Bytes receivedImage(const std::vector<Bytes> &calls) {
  Bytes image(kImageSize, 0);
  FUZZ_CHECK(calls.size() == kImageSize / kChunk + 1);
  for (size_t i = 0; i < calls.size(); ++i) {
    const Bytes &call = calls[i];
    FUZZ_CHECK(call.size() >= 68);
    FUZZ_CHECK(fuzz::wordAt(&call[16]) == kConfigProgram);
    FUZZ_CHECK(fuzz::wordAt(&call[24]) == kFlashProcedure);
    const uint32_t index = fuzz::wordAt(&call[44]);
    const uint32_t length = fuzz::wordAt(&call[48]);
    const uint32_t offset = fuzz::wordAt(&call[52]);
    FUZZ_CHECK(fuzz::wordAt(&call[56]) == kPageAreaBase);
    const uint32_t blockLength = fuzz::wordAt(&call[60]);
    const uint32_t checksum = fuzz::wordAt(&call[64]);
    if (i + 1 == calls.size()) {
      FUZZ_CHECK(length == 0 && blockLength == kImageSize);
      continue;
    }
    FUZZ_CHECK(index == i && length == kChunk && offset == i * kChunk && blockLength == 0);
    FUZZ_CHECK(call.size() >= 68 + length);
    uint32_t sum = 0;
    for (size_t k = 0; k < length; ++k) sum += call[68 + k];
    FUZZ_CHECK(sum == checksum);
    std::copy(call.begin() + 68, call.begin() + 68 + length, image.begin() + offset);
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  preparePages();
  const std::string list(reinterpret_cast<const char *>(data), size);

  fuzz::Session session;
  session.serve(configSock, fuzz::acceptEvery());
  // The library reads the pages from the working directory.
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  FUZZ_CHECK(back != -1 && chdir(pagesDir.c_str()) == 0);
  const int32_t result = flash_webservice(list.c_str());
  FUZZ_CHECK(fchdir(back) == 0);
  close(back);
  session.finish();

  // The text ends at its first NUL, as the library sees it.
  const std::optional<Bytes> expected = packedImage(list.c_str());
  if (!expected) {
    FUZZ_CHECK(result == 5);
    FUZZ_CHECK(session.calls(0).empty());
    return 0;
  }
  // A peer that accepts everything: only a reply lost to a very slow
  // machine (the reply bound) could fail the transfer.
  FUZZ_CHECK(result == 0 || result == 2);
  if (result == 0) FUZZ_CHECK(receivedImage(session.calls(0)) == *expected);
  return 0;
}
