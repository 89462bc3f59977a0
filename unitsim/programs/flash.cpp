// The configuration program's flash procedure: data records and block-end
// records into the unit's flash memory.
#include "flash/flash_unit.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace unitsim {

// Parses "N:S" into a record number N and a status S. Both numbers must fill their parts exactly,
// and N must be above 0. For example, "3:5" gives {3, 5}, while "0:5", "3:" and "3:5x" are
// rejected.
bool parseFlashRefusal(std::string_view text, std::pair<uint64_t, uint32_t> &out)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return false;
    const char *end = text.data() + text.size();
    const auto n = std::from_chars(text.data(), text.data() + colon, out.first);
    const auto s = std::from_chars(text.data() + colon + 1, end, out.second);
    return n.ec == std::errc{} && n.ptr == text.data() + colon && s.ec == std::errc{} && s.ptr == end &&
           out.first > 0 && colon + 1 < text.size();
}

namespace programs {

namespace {

constexpr uint32_t kFlashProcedure = 10003;

void writeFile(const std::filesystem::path &path, std::span<const uint8_t> bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A page name the dump may use as a file name of its own folder.
bool plainName(const std::string &name)
{
    // Keeps a page name from leaving the pages folder.
    return name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Writes the stream to a file named by its base in five hex digits, for example base 0x1F000 gives
// "stream-1F000.bin". When pages are given, it also writes one file per page.
void dump(const std::string &dir, uint32_t base, std::span<const uint8_t> stream, const PageStore *pages)
{
    namespace fs = std::filesystem;
    std::error_code error;
    char file[32];
    std::snprintf(file, sizeof file, "stream-%05X.bin", static_cast<unsigned>(base));
    // The error_code overloads do not throw, and their errors are not checked.
    fs::create_directories(dir, error);
    writeFile(fs::path(dir) / file, stream);
    if (pages == nullptr)
        return;
    const fs::path folder = fs::path(dir) / "pages";
    // The folder is rebuilt, so it holds only the pages of this stream.
    fs::remove_all(folder, error);
    fs::create_directories(folder, error);
    for (const auto &[name, bytes] : pages->pages())
        if (plainName(name))
            writeFile(folder / name, bytes);
}

AcceptStat flashRecord(FlashUnit &flash, const FlashOptions &options, XdrReader &args, XdrWriter &results)
{
    FlashRecord record;
    if (!args.u32(record.chunkIndex) || !args.u32(record.chunkLength) || !args.u32(record.blockOffset) ||
        !args.u32(record.blockBase) || !args.u32(record.blockLength) || !args.u32(record.checksum))
        return AcceptStat::GarbageArgs;
    // Whatever follows the six words is the record's data.
    args.rest(record.data);

    // Numbering starts at 1 and counts every decoded record, refused ones too, so a refusal for N
    // hits the Nth call.
    const uint64_t number = ++flash.recordsReceived;
    for (const auto &[n, status] : options.refusals) {
        if (n == number) {
            results.u32(status);
            return AcceptStat::Success;
        }
    }
    // The memory's answer to the record is sent as the status word.
    results.u32(static_cast<uint32_t>(flash.memory.take(record)));
    return AcceptStat::Success;
}

} // namespace

void registerFlash(Dispatcher &dispatcher, UnitState &state, const FlashOptions &options)
{
    FlashUnit &flash = state.flash;
    // An area holds what its stream brought from the area's start on, be
    // the stream an image for that area or one that ran into it.
    flash.memory.onStreamProgrammed([&flash, &options](uint32_t base, std::span<const uint8_t> stream) {
        // Gives the part of the stream from area onward, when the stream starts at or before area
        // and reaches past it. For example, base 0x1000, 0x3000 bytes and area 0x2000 give the
        // subspan from offset 0x1000. base <= area is tested first, so area - base cannot wrap.
        const auto from = [&](uint32_t area) {
            return base <= area && area - base < stream.size() ? std::optional(stream.subspan(area - base))
                                                               : std::nullopt;
        };
        if (const auto factory = from(FlashUnit::kFactoryCodeBase)) {
            BootImage image = readBootImage(*factory);
            // The boot image is marked complete only as FlashUnit::streamEnded judges the stream's
            // base and length.
            image.complete = FlashUnit::streamEnded(base, stream.size());
            flash.nextBoot = image;
        }
        const auto pages = from(PageStore::kAreaBase);
        if (pages)
            flash.pages.load(*pages);
        // The dump happens only when a dump folder is set, and the pages are passed only when this
        // stream reached the page area.
        if (!options.dumpDir.empty())
            dump(options.dumpDir, base, stream, pages ? &flash.pages : nullptr);
    });
    dispatcher.addProcedure(kConfig, kFlashProcedure, [&flash, &options](const CallContext &, XdrReader &a, XdrWriter &r) {
        return flashRecord(flash, options, a, r);
    });
}

} // namespace programs
} // namespace unitsim
