/*
 * Turns the unit's saved identity, saved settings, pending boot image and flash contents into one
 * text file and back. keepStateIn binds that file to a folder: it restores an existing file,
 * writes it once, then rewrites it through state.keptChanged and after each programmed flash
 * stream. Tables of member pointers drive both writing and reading, so each key names the same
 * field in both directions. A file is first parsed whole into a KeptFile, then a Reader applies
 * its values, and a missing key leaves its member as it was. Writing goes to a new file that is
 * synced and then renamed over the old one.
 */
#include "kept_state.hpp"

#include "firmware_boot.hpp"
#include "unit_lifecycle.hpp"
#include "unit_state.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

namespace unitsim {

namespace {

namespace fs = std::filesystem;

// The file's first line; the number changes with its layout.
constexpr std::string_view kHeader = "unitsim kept state 1";
// The file that holds the kept state; it is replaced only by a rename of the file below.
constexpr char kFileName[] = "unit-state";
// Written and synced first, then renamed to kFileName, so the folder holds either the old file or
// the new one.
constexpr char kNewFileName[] = "unit-state.new";

// The file: the header line, 'key=value' lines (values with '%XX' for the
// bytes that are not plain text, and for '%'), then 'blob NAME LENGTH'
// lines each followed by LENGTH bytes and a line feed, and 'end'.

struct IdentityText {
    const char *key;
    // Keys such as "serial" also appear in kImageTexts; the prefixes "saved." and "pending." keep
    // them apart in the file.
    std::string Identity::*member;
};
constexpr std::array kIdentityTexts{
    IdentityText{"maker", &Identity::maker},
    IdentityText{"model", &Identity::model},
    IdentityText{"serial", &Identity::serial},
    IdentityText{"revision", &Identity::revision},
    IdentityText{"fw-date", &Identity::firmwareDate},
    IdentityText{"idn", &Identity::fixedIdn},
    IdentityText{"user-idn", &Identity::userIdentity},
    IdentityText{"cal-date", &Identity::calibrationDate},
};

struct SettingWord {
    const char *key;
    // Every setting here is a 32-bit word, written and read in decimal.
    uint32_t Settings::*member;
};
constexpr std::array kSettingWords{
    SettingWord{"comm-timeout", &Settings::commTimeout},
    SettingWord{"static-ip", &Settings::staticIpMode},
    SettingWord{"ip", &Settings::ipNumber},
    SettingWord{"netmask", &Settings::netmask},
    SettingWord{"gateway", &Settings::gateway},
    SettingWord{"keepalive", &Settings::keepalive},
    SettingWord{"gpib-address", &Settings::gpibAddress},
    SettingWord{"system-controller", &Settings::systemController},
    SettingWord{"ren", &Settings::renMode},
    SettingWord{"eos-8bit", &Settings::eos8bitMode},
    SettingWord{"auto-eos", &Settings::autoEosMode},
    SettingWord{"eos-active", &Settings::eosActiveMode},
    SettingWord{"eos-char", &Settings::eosChar},
    SettingWord{"agilent", &Settings::agilentMode},
    SettingWord{"activate-6285", &Settings::activate6285},
};

struct ImageText {
    const char *key;
    std::string BootImage::*member;
};
constexpr std::array kImageTexts{
    ImageText{"fw-date", &BootImage::firmwareDate},
    ImageText{"revision", &BootImage::revision},
    ImageText{"serial", &BootImage::serial},
    ImageText{"mac", &BootImage::mac},
};

constexpr char kHex[] = "0123456789ABCDEF";

// For example, "50%" followed by a line feed becomes "50%25%0A". Line feeds must be escaped
// because parseFile splits the file at them; '=' needs no escape because the key ends at the first
// '='.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '%') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// A '%' needs two hex digits after it: a value ending in "%4" is refused. from_chars also reads
// lowercase digits, so "%0a" is accepted.
std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        uint8_t byte = 0;
        if (i + 2 >= text.size())
            return std::nullopt;
        const auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, byte, 16);
        if (ec != std::errc{} || end != text.data() + i + 3)
            return std::nullopt;
        out += static_cast<char>(byte);
        i += 2;
    }
    return out;
}

// Twelve uppercase hex digits without separators; the default address gives "000A1B2C3D4E".
std::string macText(const std::array<uint8_t, 6> &mac)
{
    std::string text;
    for (const uint8_t byte : mac) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}

// The text must be exactly 12 hex digits; each pair must parse completely.
bool parseMac(std::string_view text, std::array<uint8_t, 6> &mac)
{
    if (text.size() != 12)
        return false;
    for (size_t i = 0; i < mac.size(); ++i) {
        const auto [end, ec] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, mac[i], 16);
        if (ec != std::errc{} || end != text.data() + 2 * i + 2)
            return false;
    }
    return true;
}

// The whole text must be the number. "12x", an empty text, and "300" read into a uint8_t are all
// refused.
template <typename T> bool parseNumber(std::string_view text, T &out, int base = 10)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out, base);
    return !text.empty() && result.ec == std::errc{} && result.ptr == end;
}

void line(std::string &out, const std::string &key, std::string_view value)
{
    // The key is written unescaped, so it must not contain '=' or a line feed.
    out += key + "=" + escaped(value) + "\n";
}

void blob(std::string &out, const std::string &name, std::span<const uint8_t> bytes)
{
    // The bytes are written raw; the length in the blob line tells parseFile how many bytes to
    // take before the closing line feed.
    out += "blob " + name + " " + std::to_string(bytes.size()) + "\n";
    out.append(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    out += '\n';
}

std::string streamName(uint32_t base)
{
    char name[32];
    // For example, base 0xF0000 gives "stream-F0000"; restoreFlash reads the digits back in base
    // 16.
    std::snprintf(name, sizeof name, "stream-%05X", static_cast<unsigned>(base));
    return name;
}

// The file taken apart: its values and its blobs, each by name.
struct KeptFile {
    std::map<std::string, std::string> values;
    // The blobs are views into the text given to parseFile and are valid only while that text
    // lives.
    std::map<std::string, std::string_view> blobs;
};

bool parseFile(std::string_view text, KeptFile &file, std::string &error)
{
    // The lambda takes the text up to a line feed and drops both. A last line without a line feed
    // counts as no line.
    const auto nextLine = [&text]() -> std::optional<std::string_view> {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view found = text.substr(0, end);
        text.remove_prefix(end + 1);
        return found;
    };
    if (nextLine() != kHeader) {
        error = "not a kept state of this unit (first line not '" + std::string(kHeader) + "')";
        return false;
    }
    for (;;) {
        const auto current = nextLine();
        if (!current) {
            error = "the state ends before its 'end' line";
            return false;
        }
        if (*current == "end")
            return true;
        if (current->starts_with("blob ")) {
            const std::string_view rest = current->substr(5);
            const size_t blank = rest.find(' ');
            size_t length = 0;
            // For example, "blob pages 3" followed by "abc", a line feed and "end" passes: text[3]
            // is that line feed. A length that reaches the end of the text fails.
            if (blank == std::string_view::npos || !parseNumber(rest.substr(blank + 1), length) ||
                length >= text.size() || text[length] != '\n') {
                error = "unreadable blob line '" + std::string(*current) + "'";
                return false;
            }
            // A later blob with the same name replaces an earlier one; the same holds for values
            // below.
            file.blobs[std::string(rest.substr(0, blank))] = text.substr(0, length);
            text.remove_prefix(length + 1);
            continue;
        }
        const size_t equals = current->find('=');
        // A line without '=' is refused like a value with a bad escape.
        const auto value = equals == std::string_view::npos ? std::nullopt : unescaped(current->substr(equals + 1));
        if (!value) {
            error = "unreadable line '" + std::string(*current) + "'";
            return false;
        }
        file.values[std::string(current->substr(0, equals))] = *value;
    }
}

// Reads the values of `file` into the members they name; a value that is
// missing leaves its member as it is.
class Reader {
public:
    // Only the first failure's message is kept. Reading goes on after a failure, so later members
    // are still set.
    Reader(const KeptFile &file, std::string &error) : file_(file), error_(error) {}

    void text(const std::string &key, std::string &member)
    {
        if (const auto it = file_.values.find(key); it != file_.values.end())
            member = it->second;
    }
    template <typename T> void number(const std::string &key, T &member)
    {
        if (const auto it = file_.values.find(key); it != file_.values.end() && !parseNumber(it->second, member))
            fail(key);
    }
    void flag(const std::string &key, bool &member)
    {
        // Any nonzero number reads as true, so "2" gives true.
        uint32_t value = member ? 1 : 0;
        number(key, value);
        member = value != 0;
    }
    void mac(const std::string &key, std::array<uint8_t, 6> &member)
    {
        if (const auto it = file_.values.find(key); it != file_.values.end() && !parseMac(it->second, member))
            fail(key);
    }
    bool ok() const { return error_.empty(); }

private:
    void fail(const std::string &key)
    {
        if (error_.empty())
            error_ = "unreadable value of " + key + ": '" + file_.values.at(key) + "'";
    }

    const KeptFile &file_;
    std::string &error_;
};

void identityLines(std::string &out, const Identity &id)
{
    for (const IdentityText &field : kIdentityTexts)
        line(out, std::string("saved.") + field.key, id.*field.member);
    line(out, "saved.cal-lock", id.calibrationLocked ? "1" : "0");
    line(out, "saved.mac", macText(id.mac));
}

void readIdentity(Reader &reader, Identity &id)
{
    for (const IdentityText &field : kIdentityTexts)
        reader.text(std::string("saved.") + field.key, id.*field.member);
    reader.flag("saved.cal-lock", id.calibrationLocked);
    reader.mac("saved.mac", id.mac);
}

void settingLines(std::string &out, const StoredConfig &saved)
{
    line(out, "saved.ifname", saved.text.interfaceName);
    line(out, "saved.hostname", saved.text.hostname);
    for (const SettingWord &word : kSettingWords)
        line(out, std::string("saved.") + word.key, std::to_string(saved.settings.*word.member));
    // Entries are numbered from 0, as in "saved.address-6285.0.primary".
    for (size_t i = 0; i < saved.settings.addresses6285.size(); ++i) {
        const AddressEntry &entry = saved.settings.addresses6285[i];
        const std::string key = "saved.address-6285." + std::to_string(i);
        line(out, key + ".primary", std::to_string(entry.primary));
        line(out, key + ".secondary", std::to_string(entry.secondary));
    }
}

void readSettings(Reader &reader, StoredConfig &saved)
{
    reader.text("saved.ifname", saved.text.interfaceName);
    reader.text("saved.hostname", saved.text.hostname);
    for (const SettingWord &word : kSettingWords)
        reader.number(std::string("saved.") + word.key, saved.settings.*word.member);
    // Only as many entries are read as the container already holds; higher numbers in the file are
    // ignored.
    for (size_t i = 0; i < saved.settings.addresses6285.size(); ++i) {
        AddressEntry &entry = saved.settings.addresses6285[i];
        const std::string key = "saved.address-6285." + std::to_string(i);
        reader.number(key + ".primary", entry.primary);
        reader.number(key + ".secondary", entry.secondary);
    }
}

void imageLines(std::string &out, const std::optional<BootImage> &image)
{
    // The image's own fields are written only when there is a pending image.
    line(out, "pending-image", image ? "1" : "0");
    if (!image)
        return;
    line(out, "pending.checksum-ok", image->checksumOk ? "1" : "0");
    line(out, "pending.complete", image->complete ? "1" : "0");
    for (const ImageText &field : kImageTexts)
        line(out, std::string("pending.") + field.key, (*image).*field.member);
}

void readImage(Reader &reader, std::optional<BootImage> &image)
{
    // Unlike other values, a file without "pending-image" clears any pending image.
    bool pending = false;
    reader.flag("pending-image", pending);
    if (!pending) {
        image.reset();
        return;
    }
    // A default image is made first, so its fields missing from the file keep their default
    // values.
    image.emplace();
    reader.flag("pending.checksum-ok", image->checksumOk);
    reader.flag("pending.complete", image->complete);
    for (const ImageText &field : kImageTexts)
        reader.text(std::string("pending.") + field.key, (*image).*field.member);
}

bool restoreFlash(const KeptFile &file, FlashUnit &flash, std::string &error)
{
    constexpr std::string_view kStream = "stream-";
    // The map is sorted by name, so "pages" loads before any stream. The restore stops at the
    // first unknown name or at a stream that restoreStream refuses.
    for (const auto &[name, bytes] : file.blobs) {
        const std::span<const uint8_t> data(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
        uint32_t base = 0;
        if (name == "pages") {
            flash.pages.load(data);
        } else if (!name.starts_with(kStream) || !parseNumber(std::string_view(name).substr(kStream.size()), base, 16) ||
                   !flash.memory.restoreStream(base, data)) {
            error = "unreadable flash contents '" + name + "'";
            return false;
        }
    }
    return true;
}

std::string errnoText(const std::string &what, const fs::path &path)
{
    // This must run right after the failing call, before another call can change errno.
    return what + " " + path.string() + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes ends the loop as a failure; otherwise the same bytes would be
        // retried without end.
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Writes `contents` to a new file, makes sure it is on the disk, then puts
// it in place of the old one and makes sure the folder says so.
bool replaceFile(const fs::path &dir, std::string_view contents, std::string &error)
{
    const fs::path fresh = dir / kNewFileName;
    // O_TRUNC overwrites any new file left over from an earlier attempt.
    const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errnoText("cannot create", fresh);
        return false;
    }
    // The contents are synced before the rename so the renamed file already holds them on the
    // disk.
    const bool written = writeAll(fd, contents) && ::fsync(fd) == 0;
    // The message is made here because close can change errno.
    if (!written)
        error = errnoText("cannot write", fresh);
    // A close error is reported only when writing succeeded; otherwise the earlier error stands.
    if (::close(fd) != 0 && written) {
        error = errnoText("cannot write", fresh);
        return false;
    }
    if (!written)
        return false;
    // The rename replaces the old file in one step within the same folder.
    if (::rename(fresh.c_str(), (dir / kFileName).c_str()) != 0) {
        error = errnoText("cannot replace", dir / kFileName);
        return false;
    }
    // Syncing the folder records the rename itself on the disk.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = folder >= 0 && ::fsync(folder) == 0;
    if (!synced)
        error = errnoText("cannot sync", dir);
    if (folder >= 0)
        ::close(folder);
    return synced;
}

} // namespace

// Writes the saved copies of identity and settings, not the running ones. The order is: header,
// identity, settings, pending image, one blob per flash stream, the pages image, then "end".
std::string keptState(const UnitState &state)
{
    std::string out(kHeader);
    out += '\n';
    identityLines(out, state.saved.identity);
    settingLines(out, state.saved);
    imageLines(out, state.flash.nextBoot);
    for (const auto &[base, length] : state.flash.memory.streams())
        blob(out, streamName(base), state.flash.memory.stream(base));
    blob(out, "pages", state.flash.pages.image());
    out += "end\n";
    return out;
}

// The whole file is parsed before anything is assigned, so a malformed file leaves the state
// untouched. Values are assigned before the blobs are checked.
bool restoreKeptState(std::string_view text, UnitState &state, std::string &error)
{
    KeptFile file;
    if (!parseFile(text, file, error))
        return false;
    std::string why;
    Reader reader(file, why);
    readIdentity(reader, state.saved.identity);
    readSettings(reader, state.saved);
    readImage(reader, state.flash.nextBoot);
    // The Reader's error is reported only after all three groups were read, so members read before
    // the bad value are already changed.
    if (!reader.ok()) {
        error = why;
        return false;
    }
    return restoreFlash(file, state.flash, error);
}

bool keepStateIn(const std::string &dir, UnitState &state, std::string &error)
{
    const fs::path folder(dir);
    std::error_code code;
    fs::create_directories(folder, code);
    if (code) {
        error = "--persist: cannot make " + dir + ": " + code.message();
        return false;
    }
    const fs::path file = folder / kFileName;
    // An absent file gives a fresh start. A file that exists but cannot be opened stops with an
    // error below.
    std::ifstream in(file, std::ios::binary);
    if (in) {
        std::ostringstream contents;
        contents << in.rdbuf();
        if (!restoreKeptState(contents.str(), state, error)) {
            error = "--persist: " + file.string() + ": " + error;
            return false;
        }
        // Power returns: the saved configuration, then the image programmed
        // before the power went, if any; what runs now is also what is saved.
        reloadConfig(state);
        // A programmed image that has a good checksum and is complete gives PowerOn::Image. Any
        // other programmed image gives Recovery. No image gives Saved.
        if (const auto image = startProgrammedImage(state))
            state.boots.powerOn = image->checksumOk && image->complete ? PowerOn::Image : PowerOn::Recovery;
        else
            state.boots.powerOn = PowerOn::Saved;
        state.saved.identity = state.identity;
    } else if (fs::exists(file, code)) {
        error = "--persist: cannot read " + file.string();
        return false;
    }

    // The lambda keeps `state` by reference, so the state must outlive keptChanged and the stream
    // hook. Later write failures are only printed and do not stop the unit.
    const auto write = [folder, &state] {
        std::string why;
        if (!replaceFile(folder, keptState(state), why))
            std::cerr << "unitsim: --persist: " << why << '\n';
    };
    std::string why;
    // The file is written once now, so a new folder gets a file and a restored state is written
    // back at once.
    if (!replaceFile(folder, keptState(state), why)) {
        error = "--persist: " + why;
        return false;
    }
    state.keptChanged = write;
    // Each programmed stream rewrites the whole file; the stream's base and bytes are not used.
    state.flash.memory.onStreamProgrammed([&state](uint32_t, std::span<const uint8_t>) { state.keptChanged(); });
    return true;
}

} // namespace unitsim
