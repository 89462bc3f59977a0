// The web pages the unit serves, decoded from the page image programmed at
// the web-page area: a directory of 32 entries of 32 bytes (name of up to 27
// characters with its NUL, then offset and length, 16 bits each, least
// significant byte first), the contents behind it.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace unitsim {

class PageStore {
public:
    static constexpr uint32_t kAreaBase = 0xF0000;

    // Replaces the pages with those of `image`. Entries without a name are
    // skipped; an entry whose contents lie outside the image is dropped.
    void load(std::span<const uint8_t> image);

    const std::map<std::string, std::vector<uint8_t>> &pages() const { return pages_; }
    // The image the pages were last loaded from.
    const std::vector<uint8_t> &image() const { return image_; }

private:
    std::vector<uint8_t> image_;
    std::map<std::string, std::vector<uint8_t>> pages_;
};

} // namespace unitsim
