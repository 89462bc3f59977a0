// A small GIF writer for the demo's logo: 256-colour images stored with
// the clear code often enough that every code stays 9 bits wide.
#pragma once

#include <cstdint>
#include <vector>

namespace demo {

struct Colour {
    uint8_t r, g, b;
};

// `pixels` holds width * height palette indexes, row by row.
std::vector<uint8_t> writeGif(uint16_t width, uint16_t height, const std::vector<Colour> &palette,
                              const std::vector<uint8_t> &pixels);

} // namespace demo
