// Fixed facts of the unit this program updates and of the firmware it carries.
#pragma once

#include <QLatin1StringView>

namespace product {

inline constexpr QLatin1StringView model{"6240"};
inline constexpr QLatin1StringView factoryAddress{"192.168.0.254"};
inline constexpr QLatin1StringView firmwareDate{"180618"}; // yymmdd of the carried firmware
inline constexpr double firmwareDateNumber = 180618;
inline constexpr QLatin1StringView firmwareRevision{"01.10"};
inline constexpr QLatin1StringView programRevised{"Revised 06-19-2018"};
// What the carried firmware reports when it starts without the unit's own
// identity: its default serial number and MAC address.
inline constexpr QLatin1StringView newFirmwareSerial{"000000"};
inline constexpr QLatin1StringView newFirmwareMac{"020000000001"};

} // namespace product
