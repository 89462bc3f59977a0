// Winsock 2 for the Windows half of the platform layer only.
//
// Socket handles travel through the library as int32_t: on 32-bit Windows
// a SOCKET is 32 bits wide and INVALID_SOCKET reads -1.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>

namespace lanrpc::platform {

static_assert(sizeof(SOCKET) == sizeof(int32_t), "socket handles are kept as int32_t");

inline SOCKET handleOf(int32_t sock) { return static_cast<SOCKET>(static_cast<uint32_t>(sock)); }
inline int32_t idOf(SOCKET sock) { return sock == INVALID_SOCKET ? -1 : static_cast<int32_t>(sock); }

// Winsock is started once for the library's own use the first time a
// socket is needed (discovery and sessions need no initEth488), and kept
// for the life of the process; startup() and cleanup() add their own
// counted starts on top. False when Winsock 2.2 is not available.
bool socketsReady();

// A TCP or UDP socket that child processes do not inherit; -1 on failure.
int32_t newSocket(int type, int protocol);

// The first IPv4 address (network order) of the interface called `name`
// (its friendly name or adapter name), with the interface's index. False
// when there is no such interface or it has no IPv4 address.
bool interfaceAddress(const char *name, uint32_t &address, unsigned &index);

// Closes a socket and leaves the caller's last error as it was.
void closeKeepingError(int32_t sock);

}  // namespace lanrpc::platform
