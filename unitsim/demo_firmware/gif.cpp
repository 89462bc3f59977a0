/*
 * Builds a GIF89a file in memory. It writes the header, a screen descriptor with a full 256-entry
 * global colour table and one image descriptor. The LZW data that follows is only literal 9-bit
 * codes, with a clear code before every 250 pixels. BitPacker packs codes least significant bit
 * first, and the packed bytes are split into sub-blocks of at most 255 bytes.
 */
#include "gif.hpp"

#include <algorithm>
#include <cstddef>

namespace demo {

namespace {

// With a minimum code size of 8, codes 0 to 255 are pixel values, 256 clears the table and 257
// ends the data.
constexpr unsigned kClear = 256;
constexpr unsigned kEnd = 257;
// Literals between clear codes: the table never grows to need 10 bits.
constexpr size_t kRun = 250;

class BitPacker {
public:
    void put(unsigned code)
    {
        // Fewer than 8 bits are pending before each put, so adding 9 leaves at most 16 pending
        // bits, well within unsigned.
        bits_ |= code << count_;
        count_ += 9;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<uint8_t> finish()
    {
        // Leftover bits go out in a last byte whose unused high bits are zero.
        if (count_ > 0)
            bytes_.push_back(static_cast<uint8_t>(bits_));
        return std::move(bytes_);
    }

private:
    std::vector<uint8_t> bytes_;
    unsigned bits_ = 0;
    unsigned count_ = 0;
};

void put16(std::vector<uint8_t> &out, uint16_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

} // namespace

std::vector<uint8_t> writeGif(uint16_t width, uint16_t height, const std::vector<Colour> &palette,
                              const std::vector<uint8_t> &pixels)
{
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    // 0xF7 marks a global colour table with 2^(7+1) = 256 entries and 8-bit colour resolution.
    // Background index and aspect ratio are 0.
    out.insert(out.end(), {0xF7, 0x00, 0x00}); // global table of 256 colours
    for (size_t i = 0; i < 256; ++i) {
        // A palette shorter than 256 is padded with black; entries past 256 are ignored.
        const Colour c = i < palette.size() ? palette[i] : Colour{0, 0, 0};
        out.insert(out.end(), {c.r, c.g, c.b});
    }
    out.push_back(0x2C); // image descriptor
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    // No local colour table and no interlacing.
    out.push_back(0x00);
    out.push_back(8); // minimum code size

    BitPacker packer;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // After a clear, the decoder's table holds 258 codes, and each literal after the first
        // adds one. After 250 literals the next code is at most 507, below 512, so the width never
        // grows to 10 bits.
        if (i % kRun == 0)
            packer.put(kClear);
        packer.put(pixels[i]);
    }
    packer.put(kEnd);
    const std::vector<uint8_t> data = packer.finish();
    // For example, 600 packed bytes go out as sub-blocks of 255, 255 and 90 bytes.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t size = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(size));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + size));
    }
    out.push_back(0x00); // end of image data
    out.push_back(0x3B); // trailer
    return out;
}

} // namespace demo
