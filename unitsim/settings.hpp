// The unit's stored settings that the configuration program reads and
// writes as words, with the values each one accepts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace unitsim {

struct AddressEntry {
    uint32_t primary = 255; // 255: a free entry
    uint32_t secondary = 255; // 255: no secondary address
};

struct Settings {
    uint32_t commTimeout = 0; // seconds, 0: none
    uint32_t staticIpMode = 1;
    uint32_t ipNumber = 0xC0A800FE; // 192.168.0.254
    uint32_t netmask = 0xFFFFFF00;
    uint32_t gateway = 0xC0A80001;
    uint32_t keepalive = 60; // seconds, 0: off
    uint32_t gpibAddress = 0;
    uint32_t systemController = 1;
    uint32_t renMode = 1;
    uint32_t eos8bitMode = 0;
    uint32_t autoEosMode = 0;
    uint32_t eosActiveMode = 0;
    uint32_t eosChar = 10;
    uint32_t agilentMode = 0;
    uint32_t activate6285 = 0;
    std::array<AddressEntry, 16> addresses6285{};
};

// One word setting: its configuration procedure, where it is kept and
// whether a value is acceptable.
struct WordSetting {
    uint32_t procedure;
    uint32_t Settings::*member;
    bool (*acceptable)(uint32_t value);
};

// The word setting served by `procedure`, if any.
std::optional<WordSetting> wordSetting(uint32_t procedure);
// Every procedure of the word settings.
const std::array<uint32_t, 15> &wordSettingProcedures();

// Whether an address list entry is acceptable.
bool entryAcceptable(const AddressEntry &entry);

inline constexpr uint32_t kMaxGpibAddress = 30;

} // namespace unitsim
