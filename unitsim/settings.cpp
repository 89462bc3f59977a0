/*
 * Keeps a table that ties each configuration procedure number to a Settings member and to a check
 * on the values it accepts. wordSetting finds an entry by a linear search, and
 * wordSettingProcedures lists the numbers once. entryAcceptable checks entries of the address
 * list.
 */
#include "settings.hpp"

#include <algorithm>

namespace unitsim {

namespace {

bool anyValue(uint32_t) { return true; }
bool isSwitch(uint32_t value) { return value <= 1; }
bool isCharacter(uint32_t value) { return value <= 255; }
bool isGpibAddress(uint32_t value) { return value <= kMaxGpibAddress; }
// At most 86400 seconds, which is one day.
bool isTimeout(uint32_t value) { return value <= 86400; }
// At most 7200 seconds, which is two hours.
bool isKeepalive(uint32_t value) { return value <= 7200; }
// A host address: neither all zeros nor all ones.
bool isHostAddress(uint32_t value) { return value != 0 && value != 0xFFFFFFFF; }
// A mask: ones from the top, then zeros, at least 8 ones, not all ones.
bool isNetmask(uint32_t value)
{
    const uint32_t inverted = ~value;
    // The ones are contiguous from the top when the inverted value plus one shares no bit with it.
    // For 0xFFFFFF00, inverted is 0xFF, plus one is 0x100, and the AND is 0, so it passes. For
    // 0xFFFF00FF, 0xFF00 AND 0xFF01 is nonzero, so it fails. The lower bound then demands at least
    // 8 ones.
    return (inverted & (inverted + 1)) == 0 && value >= 0xFF000000 && value != 0xFFFFFFFF;
}

// Its size of 15 is deduced here and must match the fixed 15 of wordSettingProcedures, or the copy
// there overruns or leaves zeros.
constexpr std::array kSettings{
    WordSetting{6, &Settings::commTimeout, isTimeout},
    WordSetting{8, &Settings::staticIpMode, isSwitch},
    WordSetting{9, &Settings::ipNumber, isHostAddress},
    WordSetting{10, &Settings::netmask, isNetmask},
    WordSetting{11, &Settings::gateway, anyValue},
    WordSetting{12, &Settings::keepalive, isKeepalive},
    WordSetting{13, &Settings::gpibAddress, isGpibAddress},
    WordSetting{14, &Settings::systemController, isSwitch},
    WordSetting{15, &Settings::renMode, isSwitch},
    WordSetting{16, &Settings::eos8bitMode, isSwitch},
    WordSetting{17, &Settings::autoEosMode, isSwitch},
    WordSetting{18, &Settings::eosActiveMode, isSwitch},
    WordSetting{19, &Settings::eosChar, isCharacter},
    WordSetting{27, &Settings::agilentMode, isSwitch},
    WordSetting{28, &Settings::activate6285, isSwitch},
};

} // namespace

std::optional<WordSetting> wordSetting(uint32_t procedure)
{
    for (const WordSetting &setting : kSettings)
        if (setting.procedure == procedure)
            return setting;
    return std::nullopt;
}

const std::array<uint32_t, 15> &wordSettingProcedures()
{
    // Built once on the first call, in table order.
    static const std::array<uint32_t, 15> procedures = [] {
        std::array<uint32_t, 15> all{};
        std::transform(kSettings.begin(), kSettings.end(), all.begin(),
                       [](const WordSetting &s) { return s.procedure; });
        return all;
    }();
    return procedures;
}

bool entryAcceptable(const AddressEntry &entry)
{
    // A primary of 255 marks a free entry, which is accepted whatever its secondary holds.
    if (entry.primary == 255)
        return true;
    // Otherwise the primary must be 0 to 30, and the secondary either 255 for none or 0 to 30.
    return entry.primary <= kMaxGpibAddress && (entry.secondary == 255 || entry.secondary <= kMaxGpibAddress);
}

} // namespace unitsim
