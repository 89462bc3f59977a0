/*
 * Applies a factory-code image's identity when the unit reboots, and sets single identity fields
 * by option name. installFirmwareBoot adds a restart hook that counts the reboot and starts any
 * pending image through startProgrammedImage and bootFirmware. The hook then applies the forced
 * changes tied to that reboot number and copies the identity into the saved state.
 * applyIdentityField does all checking of field values, both for image tags and for forced
 * changes.
 */
#include "firmware_boot.hpp"

#include "unit_state.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace unitsim {

namespace {

constexpr char kRecoveryRevision[] = "recovery";
constexpr char kRecoveryDate[] = "00.00.00";

bool parseMac(const std::string &text, std::array<uint8_t, 6> &mac)
{
    // Exactly twelve hex digits are checked before conversion, so each from_chars call reads two
    // valid digits into one byte; for example, "020000000001" gives 02 00 00 00 00 01.
    if (text.size() != 12 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    for (size_t i = 0; i < mac.size(); ++i)
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, mac[i], 16);
    return true;
}

} // namespace

bool applyIdentityField(Identity &identity, std::string_view field, const std::string &value)
{
    if (field == "serial")
        return serialAcceptable(value) && (identity.serial = value, true);
    if (field == "revision")
        return !value.empty() && value.size() <= kMaxRevision && (identity.revision = value, true);
    if (field == "fw-date")
        return !value.empty() && value.size() <= 16 && (identity.firmwareDate = value, true);
    if (field == "user-idn")
        return value.size() <= kMaxUserIdentity && (identity.userIdentity = value, true);
    // parseMac returns before writing anything when the text is refused, so the MAC only changes
    // on success.
    if (field == "mac")
        return parseMac(value, identity.mac);
    return false;
}

void bootFirmware(Identity &identity, const BootImage &image)
{
    // The new firmware builds its identity from its fields.
    identity.fixedIdn.clear();
    // A failed or incomplete image keeps the serial, the MAC and the user identity, and swaps in
    // only the recovery revision and date.
    if (!image.checksumOk || !image.complete) {
        identity.revision = kRecoveryRevision;
        identity.firmwareDate = kRecoveryDate;
        return;
    }
    for (const auto &[field, value] : {std::pair{"fw-date", image.firmwareDate}, std::pair{"revision", image.revision},
                                       std::pair{"serial", image.serial}, std::pair{"mac", image.mac}}) {
        // A tag without the field (or with a value the unit cannot take)
        // leaves what the unit had.
        applyIdentityField(identity, field, value);
    }
    // The user identity is cleared only on a good boot; the recovery path returns before reaching
    // this line.
    identity.userIdentity.clear();
}

std::optional<BootImage> startProgrammedImage(UnitState &state)
{
    auto image = state.flash.takeNextBoot();
    if (image)
        bootFirmware(state.identity, *image);
    return image;
}

void installFirmwareBoot(UnitState &state, const BootOptions &options)
{
    state.restartHooks.push_back([changes = options.changes](UnitState &s) {
        // Counted first, so the first reboot is number 1 and a change naming reboot 1 applies to
        // it.
        const uint32_t reboot = ++s.boots.reboots;
        // What the unit runs now is also what it holds as saved.
        if (startProgrammedImage(s))
            ++s.boots.imagesBooted;
        // Forced changes come after the image, so they override what it brought; several changes
        // for the same reboot apply in list order.
        for (const RebootChange &change : changes)
            if (change.reboot == reboot)
                applyIdentityField(s.identity, change.field, change.value);
        s.saved.identity = s.identity;
    });
}

} // namespace unitsim
