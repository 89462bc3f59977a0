// The unit's flash as a whole: the memory, the web pages decoded from it,
// and the factory-code image waiting to be booted.
#pragma once

#include "flash/boot_image.hpp"
#include "flash/flash_memory.hpp"
#include "flash/page_store.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace unitsim {

// Options of the flash procedure.
struct FlashOptions {
    // Where the unit writes what it programmed, for tests to read (empty:
    // nowhere): stream-BASE.bin for each stream (BASE in five hex digits)
    // and pages/NAME for each web page.
    std::string dumpDir;
    // (n, status): the n-th flash record received (from 1) is answered with
    // `status` and not taken.
    std::vector<std::pair<uint64_t, uint32_t>> refusals;
};

struct FlashUnit {
    static constexpr uint32_t kFactoryCodeBase = 0x10000;
    // Where the factory-code area ends and the user program's begins.
    static constexpr uint32_t kFactoryCodeEnd = 0x60000;

    // Whether a stream that starts at `base` and holds `length` bytes so far
    // has come to its end: an image ends with a block shorter than a whole
    // one, or where the factory-code area ends. A stream that stops on a
    // whole block before that is taken as cut short (so is an image whose
    // stream, checksum byte included, is a whole number of blocks and ends
    // before that area does).
    static bool streamEnded(uint32_t base, size_t length)
    {
        return length % FlashMemory::kBlock != 0 || base + length >= kFactoryCodeEnd;
    }

    FlashMemory memory;
    PageStore pages;
    // The factory-code image programmed since the unit last booted: a reboot
    // takes it (takeNextBoot) and comes back running it, with its identity.
    std::optional<BootImage> nextBoot;
    uint64_t recordsReceived = 0;

    std::optional<BootImage> takeNextBoot() { return std::exchange(nextBoot, std::nullopt); }
};

// Parses N:STATUS for --flash-status.
bool parseFlashRefusal(std::string_view text, std::pair<uint64_t, uint32_t> &out);

} // namespace unitsim
