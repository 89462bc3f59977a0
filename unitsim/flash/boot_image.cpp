/*
 * Reads a programmed stream into a BootImage: it checks a checksum over every byte, then reads the
 * identity fields from the firmware tag if the stream contains its marker anywhere. The tag's
 * fields are read up to a NUL, or to at most kFirmwareTagMax bytes after the marker.
 */
#include "flash/boot_image.hpp"

#include "flash/firmware_tag.hpp"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace unitsim {

namespace {

// The value of `key` in the tag's "key=value;" fields, empty if absent.
std::string field(std::string_view fields, std::string_view key)
{
    while (!fields.empty()) {
        // A last field with no ';' runs to the end of the text; the '=' check stops "sn" from
        // matching a longer key such as "snx".
        const size_t end = std::min(fields.find(';'), fields.size());
        const std::string_view item = fields.substr(0, end);
        if (item.size() > key.size() && item.starts_with(key) && item[key.size()] == '=')
            return std::string(item.substr(key.size() + 1));
        fields.remove_prefix(std::min(end + 1, fields.size()));
    }
    return {};
}

} // namespace

BootImage readBootImage(std::span<const uint8_t> stream)
{
    BootImage image;
    // An empty stream never passes; bytes 0x80 and 0x80, for example, sum to 256 and pass.
    image.checksumOk = !stream.empty() && std::accumulate(stream.begin(), stream.end(), 0U) % 256 == 0;
    const std::string_view bytes(reinterpret_cast<const char *>(stream.data()), stream.size());
    const size_t at = bytes.find(kFirmwareTagMarker);
    if (at == std::string_view::npos)
        return image;
    std::string_view fields = bytes.substr(at + kFirmwareTagMarker.size(), kFirmwareTagMax);
    // substr's count bounds the fields, so a tag near the end of the stream yields whatever bytes
    // remain.
    fields = fields.substr(0, fields.find('\0'));
    image.firmwareDate = field(fields, "date");
    image.revision = field(fields, "rev");
    image.serial = field(fields, "sn");
    image.mac = field(fields, "mac");
    return image;
}

} // namespace unitsim
