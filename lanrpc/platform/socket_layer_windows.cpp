// The socket layer on Winsock 2: WSAStartup/WSACleanup behind startup()
// and cleanup(), the bounded connect with select(), transfers that give
// up at a deadline. lastError() reads WSAGetLastError(), so a failed
// initRPC returns the Winsock code (WSAECONNREFUSED, WSAEADDRNOTAVAIL, ...).
#include "platform/socket_layer.h"
#include "platform/name_lookup.h"
#include "platform/sockets_windows.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace lanrpc::platform {
namespace {

std::atomic<int32_t> startCount{0};

timeval timeLeft(int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  timeval left{};
  left.tv_sec = static_cast<long>(milliseconds / 1000);
  left.tv_usec = static_cast<long>((milliseconds % 1000) * 1000);
  return left;
}

enum class Wait { Ready, Failed, TimedOut };

// Waits until `sock` is readable (or writable) before `deadlineMs`. A
// failed connect shows in the exception set.
Wait waitFor(int32_t sock, bool forWriting, int64_t deadlineMs) {
  for (;;) {
    const int64_t left = deadlineMs - nowMs();
    if (left <= 0) return Wait::TimedOut;
    fd_set ready;
    fd_set failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(handleOf(sock), &ready);
    FD_SET(handleOf(sock), &failed);
    timeval bound = timeLeft(left);
    const int count = select(0, forWriting ? nullptr : &ready, forWriting ? &ready : nullptr, &failed, &bound);
    if (count == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEINTR) continue;
      return Wait::Failed;
    }
    if (count == 0) continue;  // the loop's own check ends it at the deadline
    if (FD_ISSET(handleOf(sock), &failed)) return Wait::Failed;
    return Wait::Ready;
  }
}

int socketError(int32_t sock) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(handleOf(sock), SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
    return WSAGetLastError();
  return error;
}

}  // namespace

bool socketsReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    WSADATA data{};
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  return ready;
}

int32_t newSocket(int type, int protocol) {
  if (!socketsReady()) return -1;
  return idOf(WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

void closeKeepingError(int32_t sock) {
  const int saved = WSAGetLastError();
  closesocket(handleOf(sock));
  WSASetLastError(saved);
}

int32_t startup() {
  WSADATA data{};
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
  startCount.fetch_add(1);
  return 0;
}

int32_t cleanup() {
  int32_t count = startCount.load();
  while (count > 0) {
    if (startCount.compare_exchange_weak(count, count - 1)) return WSACleanup() == 0 ? 0 : -1;
  }
  return -1;
}

bool resolveHost(const char *host, uint32_t &address) {
  address = 0;
  if (host == nullptr || host[0] == '\0' || !socketsReady()) return false;
  return lookUpIPv4(host, &address, 1) == 1 && address != 0;
}

void setBlocking(int32_t sock, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(handleOf(sock), FIONBIO, &nonBlocking);
}

void setLinger(int32_t sock, bool on, int seconds) {
  linger value{};
  value.l_onoff = static_cast<u_short>(on ? 1 : 0);
  value.l_linger = static_cast<u_short>(seconds);
  setsockopt(handleOf(sock), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&value), sizeof value);
}

// Winsock has no binding to a device: a socket is bound to the interface's
// IPv4 address instead, so that it sends from it and, on a host that routes
// by source address, through it. An interface without an IPv4 address
// cannot be used.
bool bindToInterface(int32_t sock, const char *name) {
  if (name == nullptr || name[0] == '\0') return true;
  uint32_t address = 0;
  unsigned index = 0;
  if (!interfaceAddress(name, address, index)) {
    WSASetLastError(WSAEADDRNOTAVAIL);
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = address;
  local.sin_port = 0;
  return bind(handleOf(sock), reinterpret_cast<sockaddr *>(&local), sizeof local) == 0;
}

int32_t openTcpChannel(uint32_t address, uint16_t port, int connectMs, const char *bindInterface,
                       bool &interfaceUnusable) {
  interfaceUnusable = false;
  const int32_t sock = newSocket(SOCK_STREAM, IPPROTO_TCP);
  if (sock == -1) return -1;
  if (!bindToInterface(sock, bindInterface)) {
    closeKeepingError(sock);
    interfaceUnusable = true;
    return -1;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  setBlocking(sock, false);
  bool connected = connect(handleOf(sock), reinterpret_cast<sockaddr *>(&peer), sizeof peer) == 0;
  if (!connected && WSAGetLastError() != WSAEWOULDBLOCK) {
    closeKeepingError(sock);
    return -1;
  }
  // Writable without a pending error within the bound, or no connection.
  if (!connected) {
    switch (waitFor(sock, true, nowMs() + connectMs)) {
      case Wait::Ready:
      case Wait::Failed: {
        const int error = socketError(sock);
        if (error == 0) connected = true;
        else WSASetLastError(error);
        break;
      }
      case Wait::TimedOut:
        WSASetLastError(WSAETIMEDOUT);
        break;
    }
  }
  if (!connected) {
    closeKeepingError(sock);
    return -1;
  }
  setBlocking(sock, true);
  // One call or reply at a time, each sent whole: never held back to be
  // joined with a later one.
  const int noDelay = 1;
  setsockopt(handleOf(sock), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
  return sock;
}

// Winsock raises no signal for a peer that went away. The socket is made
// non-blocking for the sends, so that a peer whose window stays full ends
// the wait at the deadline; channels are blocking otherwise.
Io sendWithin(int32_t sock, const uint8_t *data, size_t count, size_t &sent, int64_t deadlineMs) {
  sent = 0;
  setBlocking(sock, false);
  Io outcome = Io::Done;
  while (sent < count) {
    const int n = send(handleOf(sock), reinterpret_cast<const char *>(data + sent), static_cast<int>(count - sent), 0);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      outcome = Io::Closed;
      break;
    }
    const int error = WSAGetLastError();
    if (error == WSAEINTR) continue;
    if (error != WSAEWOULDBLOCK) {
      outcome = Io::Error;
      break;
    }
    const Wait room = waitFor(sock, true, deadlineMs);
    if (room == Wait::TimedOut) {
      outcome = Io::TimedOut;
      break;
    }
    if (room == Wait::Failed) {
      outcome = Io::Error;
      break;
    }
  }
  const int saved = WSAGetLastError();
  setBlocking(sock, true);
  WSASetLastError(saved);
  return outcome;
}

void setReceiveBound(int32_t sock, int32_t milliseconds) {
  const DWORD bound = milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0;
  setsockopt(handleOf(sock), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char *>(&bound), sizeof bound);
}

Io recvSome(int32_t sock, uint8_t *data, size_t count, size_t &received, int64_t deadlineMs) {
  switch (waitFor(sock, false, deadlineMs)) {
    case Wait::TimedOut:
      return Io::TimedOut;
    case Wait::Failed:
      // A reset shows here: the receive tells which.
    case Wait::Ready:
      break;
  }
  return recvWaiting(sock, data, count, received);
}

Io recvWaiting(int32_t sock, uint8_t *data, size_t count, size_t &received) {
  for (;;) {
    const int n = recv(handleOf(sock), reinterpret_cast<char *>(data), static_cast<int>(count), 0);
    if (n > 0) {
      received = static_cast<size_t>(n);
      return Io::Done;
    }
    if (n == 0) return Io::Closed;
    const int error = WSAGetLastError();
    if (error == WSAEINTR) continue;
    // The receive bound (SO_RCVTIMEO) ends a blocking receive with WSAETIMEDOUT.
    if (error == WSAEWOULDBLOCK || error == WSAETIMEDOUT) return Io::WouldBlock;
    // A receive after this end's own shutdown reads as the end of the stream.
    if (error == WSAESHUTDOWN) return Io::Closed;
    return Io::Error;
  }
}

void closeSocket(int32_t sock, bool bothDirections) {
  if (sock < 0) return;
  shutdown(handleOf(sock), bothDirections ? SD_BOTH : SD_SEND);
  closesocket(handleOf(sock));
}

// A receive blocked in another thread (the interrupt listener's) is not
// ended by a shutdown alone on every Windows: it is cancelled as well, and
// ends with an error.
void shutdownSocket(int32_t sock) {
  if (sock < 0) return;
  shutdown(handleOf(sock), SD_BOTH);
  CancelIoEx(reinterpret_cast<HANDLE>(handleOf(sock)), nullptr);
}

int lastError() { return WSAGetLastError(); }

void noteUnresolvedHost() { WSASetLastError(WSAEADDRNOTAVAIL); }

}  // namespace lanrpc::platform
