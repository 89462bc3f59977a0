// The fuzz targets' network guard. The targets are linked with
// --wrap=socket and --wrap=getaddrinfo: the library's sockets come from
// here, and only local (AF_UNIX) ones are made; every other request fails
// as if the system refused it, and no name is ever looked up. So a path of
// the library that would open a connection fails instead, and no input can
// send anything anywhere.
#pragma once

namespace fuzz {

// How many sockets the guard has refused.
unsigned refusedSockets();

// Aborts unless the guard is in place: an attempt of the library to open a
// TCP channel must be refused by it.
void checkNetworkGuard();

}  // namespace fuzz
