// The tag a factory-code image carries so that the unit can tell, after it
// boots the image, which firmware it runs and which defaults the image
// brings. The demo firmware generator writes it; the unit reads it.
//
// Form: the marker, then "key=value;" fields, ended by a NUL:
//   "6240-FIRMWARE;date=18.06.18;rev=01.10;sn=000000;mac=020000000001;\0"
#pragma once

#include <string_view>

namespace unitsim {

inline constexpr std::string_view kFirmwareTagMarker = "6240-FIRMWARE;";
// Longest tag the unit reads, marker included.
inline constexpr size_t kFirmwareTagMax = 256;

} // namespace unitsim
