// UDP datagrams for the broadcast search: a non-blocking socket allowed to
// broadcast, sends that leave through a chosen interface, and receives
// that never wait.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/local_addresses.h"

namespace lanrpc::platform {

// A non-blocking UDP socket with broadcasts allowed, bound to the network
// interface `bindInterface` unless that is empty; -1 on failure.
int32_t openBroadcastSocket(const char *bindInterface);

// Sends `count` bytes to 255.255.255.255:`port` out of the interface that
// holds `from`, with `from` as the source address. False on failure.
bool broadcastFrom(int32_t sock, const uint8_t *data, size_t count, const LocalAddress &from, uint16_t port);

// Receives one waiting datagram, at most `room` bytes of it, without
// waiting. False when none is waiting or the receive fails; else `count`
// holds the datagram's full length (where the system does not tell it,
// more than `room` for a datagram that did not fit) and `sender` its IPv4
// source address (network byte order).
bool receiveWaiting(int32_t sock, uint8_t *into, size_t room, size_t &count, uint32_t &sender);

void closeDatagramSocket(int32_t sock);

}  // namespace lanrpc::platform
