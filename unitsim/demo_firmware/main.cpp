// demo-firmware: writes the demo's three flash images and seven web page
// files into a folder. The factory-code image carries a firmware tag that
// the simulated unit reads when it boots the image.
#include "flash/firmware_tag.hpp"
#include "gif.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The boot image is 57344 bytes of code-like data. The blank image is 65535 bytes of 0xFF.
constexpr size_t kBootSize = 57344;
constexpr size_t kFactorySize = 327600; // the largest image taken is 327,679 bytes
constexpr size_t kBlankSize = 65535;    // with its checksum byte: one whole block
constexpr size_t kTagOffset = 0x400;
// Key=value fields, each ending in ";", that are placed right after the tag marker.
constexpr char kFirmwareFields[] = "date=18.06.18;rev=01.10;sn=000000;mac=020000000001;";

// Code-like bytes that differ from image to image.
std::vector<uint8_t> codeBytes(size_t size, uint32_t seed)
{
    // A linear congruential generator that keeps the top byte of each 32-bit state. The same seed
    // always gives the same bytes, so each image comes out identical on every run, while different
    // seeds give different images.
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t &b : bytes) {
        state = state * 1664525U + 1013904223U;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> factoryImage()
{
    // The marker and fields overwrite code bytes from offset 0x400 and are followed by one zero
    // byte. The tag ends far inside the 327600 bytes.
    std::vector<uint8_t> image = codeBytes(kFactorySize, 0x6240);
    const std::string tag = std::string(unitsim::kFirmwareTagMarker) + kFirmwareFields;
    std::copy(tag.begin(), tag.end(), image.begin() + kTagOffset);
    image[kTagOffset + tag.size()] = 0;
    return image;
}

std::string page(const std::string &title, const std::string &body)
{
    // Every page shares the same style and links to ARX-Logo.gif.
    std::string html = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                       "</title>\n<style>\nbody { font-family: sans-serif; margin: 2em; }\n"
                       "table { border-collapse: collapse; }\ntd, th { border: 1px solid #888; padding: 4px 8px; }\n"
                       "</style>\n</head>\n<body>\n<img src=\"ARX-Logo.gif\" alt=\"logo\">\n<h1>" +
                       title + "</h1>\n" + body + "\n</body>\n</html>\n";
    return html;
}

std::string settingsRows()
{
    // Each row pairs a label with an input name; the form posts to confirm.html.
    const char *settings[][2] = {
        {"Host name", "hostname"},       {"IP address", "ipaddr"},        {"Netmask", "netmask"},
        {"Gateway", "gateway"},          {"Static IP", "staticip"},       {"Keep-alive (s)", "keepalive"},
        {"GPIB address", "gpibaddr"},    {"System controller", "sysctl"}, {"REN mode", "ren"},
        {"8-bit EOS", "eos8"},           {"Auto EOS", "autoeos"},         {"EOS active", "eosactive"},
        {"EOS character", "eoschar"},    {"Timeout (ms)", "timeout"},
    };
    std::string rows = "<form action=\"confirm.html\" method=\"post\">\n<table>\n";
    for (const auto &s : settings)
        rows += std::string("<tr><th>") + s[0] + "</th><td><input name=\"" + s[1] + "\" size=\"20\"></td></tr>\n";
    return rows + "</table>\n<p><input type=\"submit\" value=\"Save\"></p>\n</form>";
}

std::vector<uint8_t> logo()
{
    constexpr uint16_t kWidth = 96;
    constexpr uint16_t kHeight = 32;
    std::vector<demo::Colour> palette(256);
    for (size_t i = 0; i < 256; ++i)
        palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(64 + i / 2), static_cast<uint8_t>(255 - i)};
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight);
    for (size_t y = 0; y < kHeight; ++y)
        for (size_t x = 0; x < kWidth; ++x)
            pixels[y * kWidth + x] = static_cast<uint8_t>((x * 255 / kWidth) ^ (y % 8 == 0 ? 0xFF : 0));
    return demo::writeGif(kWidth, kHeight, palette, pixels);
}

bool write(const fs::path &path, const std::vector<uint8_t> &bytes)
{
    // trunc makes a rerun overwrite earlier files. The stream state covers both a failed open and
    // a failed write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Copies the text into bytes and writes them through the byte overload.
bool write(const fs::path &path, const std::string &text) { return write(path, std::vector<uint8_t>(text.begin(), text.end())); }

} // namespace

int main(int argc, char **argv)
{
    // --help prints the usage and exits with 0; a wrong argument count prints it and exits with 2.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::cerr << "usage: demo-firmware DIR\n"
                     "Writes the demo images M6250ABoot.bin, M6240BRelr10.bin, M6295Blank.bin and the\n"
                     "web pages 404.html, 501.html, index.html, config.html, confirm.html,\n"
                     "reboot.html, ARX-Logo.gif into DIR (created if missing).\n";
        return argc == 2 ? 0 : 2;
    }
    const fs::path dir = argv[1];
    std::error_code error;
    // The error is not checked here; a folder that cannot be made shows up as a failed write
    // below.
    fs::create_directories(dir, error);

    // The && chain stops at the first failed write, and files written before it stay in place.
    bool ok = write(dir / "M6250ABoot.bin", codeBytes(kBootSize, 0x6250)) &&
              write(dir / "M6240BRelr10.bin", factoryImage()) &&
              write(dir / "M6295Blank.bin", std::vector<uint8_t>(kBlankSize, 0xFF)) &&
              write(dir / "404.html", page("Not found", "<p>The page you asked for is not on this unit.</p>")) &&
              write(dir / "501.html", page("Not implemented", "<p>The unit does not support this request.</p>")) &&
              write(dir / "index.html",
                    page("Model 6240 LAN-to-GPIB gateway",
                         "<p>This unit connects instruments on its GPIB bus to the network.</p>\n"
                         "<ul>\n<li><a href=\"config.html\">Configuration</a></li>\n"
                         "<li><a href=\"reboot.html\">Reboot</a></li>\n</ul>")) &&
              write(dir / "config.html", page("Configuration", settingsRows())) &&
              write(dir / "confirm.html",
                    page("Settings saved", "<p>The new settings take effect after the next reboot.</p>\n"
                                           "<p><a href=\"reboot.html\">Reboot now</a></p>")) &&
              write(dir / "reboot.html",
                    page("Reboot", "<form action=\"reboot.html\" method=\"post\">\n"
                                   "<p><input type=\"submit\" name=\"reboot\" value=\"Reboot the unit\"></p>\n</form>")) &&
              write(dir / "ARX-Logo.gif", logo());
    if (!ok) {
        // Reported for any failed file, without naming which one.
        std::cerr << "demo-firmware: cannot write into " << dir << '\n';
        return 1;
    }
    return 0;
}
