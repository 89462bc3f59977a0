// Text settings, as the connection opener reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lanrpc {

// Reads the GPIB interface name into `text`, which holds `room`
// characters and a NUL; the configuration operation's result.
int32_t readInterfaceName(char *text, size_t room);

}  // namespace lanrpc
