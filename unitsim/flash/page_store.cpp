/*
 * Decodes a page table from the start of an image: up to 32 entries of 32 bytes each. An entry
 * holds a NUL-ended name in its first 28 bytes, then a little-endian 16-bit offset and length of
 * the page's bytes in the image. Entries with an empty or unended name, or whose bytes fall
 * outside the image, are skipped.
 */
#include "flash/page_store.hpp"

#include <algorithm>

namespace unitsim {

namespace {
constexpr size_t kEntries = 32;
constexpr size_t kEntrySize = 32;
constexpr size_t kNameField = 28;

// Bytes 0x34 0x12 read as 0x1234.
size_t little16(const uint8_t *at) { return size_t{at[0]} | (size_t{at[1]} << 8); }
} // namespace

void PageStore::load(std::span<const uint8_t> image)
{
    pages_.clear();
    for (size_t i = 0; i < kEntries && (i + 1) * kEntrySize <= image.size(); ++i) {
        const uint8_t *entry = image.data() + i * kEntrySize;
        const uint8_t *nameEnd = std::find(entry, entry + kNameField, uint8_t{0});
        if (nameEnd == entry || nameEnd == entry + kNameField)
            continue;
        const size_t offset = little16(entry + 28);
        const size_t length = little16(entry + 30);
        // Checked by subtraction, so offset + length cannot overflow.
        if (offset > image.size() || length > image.size() - offset)
            continue;
        std::string name(entry, nameEnd);
        // A name that appears twice in the table keeps the bytes of its last entry.
        pages_[std::move(name)].assign(image.begin() + static_cast<std::ptrdiff_t>(offset),
                                      image.begin() + static_cast<std::ptrdiff_t>(offset + length));
    }
    // Built before it replaces the old one: `image` may be that one.
    image_ = std::vector<uint8_t>(image.begin(), image.end());
}

} // namespace unitsim
