// Who the unit says it is: maker, model, serial number, firmware revision
// and date, the user-defined identity, the calibration date and lock, and
// the Ethernet address.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace unitsim {

struct Identity {
    std::string maker = "ARX Electronics";
    std::string model = "6240";
    std::string serial = "123456";
    std::string revision = "01.09";
    // The running firmware's date (two-digit year, month, day).
    std::string firmwareDate = "17.11.02";
    // Empty: none, and the user identity query gives the default reply.
    std::string userIdentity;
    std::string calibrationDate;
    bool calibrationLocked = true;
    std::array<uint8_t, 6> mac{0x00, 0x0A, 0x1B, 0x2C, 0x3D, 0x4E};
    // Not empty: the identification string given verbatim instead.
    std::string fixedIdn;

    // "maker,model, serial,revision Ver date"
    std::string idn() const;
    // The user identity, or the default reply when there is none.
    std::string userIdn() const;
};

// Limits of the identity texts the unit accepts.
inline constexpr size_t kMaxSerial = 7;
inline constexpr size_t kMaxRevision = 7;
inline constexpr size_t kMaxUserIdentity = 64;
inline constexpr size_t kMaxCalibrationDate = 16;

// Whether `text` is acceptable as a serial number: 1 to 7 characters, no
// commas or blanks.
bool serialAcceptable(const std::string &text);

} // namespace unitsim
