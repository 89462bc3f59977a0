/*
 * POSIX implementation of the socket layer. startup and cleanup only keep a count, while
 * openTcpChannel makes a non-blocking connect bounded in time and hands back a blocking socket.
 * sendWithin, recvSome and recvWaiting map each system result onto Io, retry EINTR and measure
 * every wait against the monotonic nowMs. lastError exposes errno, which failing paths keep intact
 * across close.
 */
#include "platform/socket_layer.h"
#include "platform/name_lookup.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace lanrpc::platform {
namespace {
std::atomic<int32_t> startCount{0};
}

int32_t startup() {
  startCount.fetch_add(1);
  return 0;
}

int32_t cleanup() {
  int32_t count = startCount.load();
  // compare_exchange_weak reloads `count` when another thread changed it, so the count never drops
  // below zero. Reaching 0 means more cleanups than startups and gives -1.
  while (count > 0) {
    if (startCount.compare_exchange_weak(count, count - 1)) return 0;
  }
  return -1;
}

bool resolveHost(const char *host, uint32_t &address) {
  address = 0;
  if (host == nullptr || host[0] == '\0') return false;
  return lookUpIPv4(host, &address, 1) == 1 && address != 0;
}

void setBlocking(int32_t sock, bool blocking) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return;
  flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  fcntl(sock, F_SETFL, flags);
}

void setLinger(int32_t sock, bool on, int seconds) {
  linger value{};
  value.l_onoff = on ? 1 : 0;
  value.l_linger = seconds;
  setsockopt(sock, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

bool bindToInterface(int32_t sock, const char *name) {
  if (name == nullptr || name[0] == '\0') return true;
  return setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, name, static_cast<socklen_t>(std::strlen(name))) == 0;
}

int32_t openTcpChannel(uint32_t address, uint16_t port, int connectMs, const char *bindInterface,
                       bool &interfaceUnusable) {
  interfaceUnusable = false;
  int32_t sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return -1;
  if (!bindToInterface(sock, bindInterface)) {
    // close may change errno, so the bind failure's errno is put back for lastError.
    const int saved = errno;
    close(sock);
    errno = saved;
    interfaceUnusable = true;
    return -1;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = address;
  setBlocking(sock, false);
  (void)connect(sock, reinterpret_cast<sockaddr *>(&peer), sizeof peer);

  // Writable without a pending error within the bound, or no connection.
  const int64_t deadline = nowMs() + connectMs;
  bool connected = false;
  for (;;) {
    pollfd wait{sock, POLLOUT, 0};
    const int64_t left = deadline - nowMs();
    // Once the deadline has passed, poll still runs once with a zero wait, so a connection already
    // made is still seen, and a connectMs of 0 still checks once.
    const int ready = poll(&wait, 1, left > 0 ? static_cast<int>(left) : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 1 && (wait.revents & POLLOUT) != 0 && (wait.revents & (POLLERR | POLLHUP)) == 0) {
      int error = 0;
      socklen_t length = sizeof error;
      if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) connected = true;
      else errno = error;
    } else if (ready == 0) {
      errno = ETIMEDOUT;
    } else if (ready == 1) {
      // A poll result with POLLERR or POLLHUP but no pending error is reported as a refused
      // connection.
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &length);
      errno = error != 0 ? error : ECONNREFUSED;
    }
    break;
  }
  if (!connected) {
    const int saved = errno;
    close(sock);
    errno = saved;
    return -1;
  }
  setBlocking(sock, true);
  // One call or reply at a time, each sent whole: never held back to be
  // joined with a later one.
  const int noDelay = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
  return sock;
}

Io sendWithin(int32_t sock, const uint8_t *data, size_t count, size_t &sent, int64_t deadlineMs) {
  sent = 0;
  while (sent < count) {
    // MSG_DONTWAIT makes each send return at once even on a blocking socket, so only the poll
    // below waits, bounded by the deadline.
    const ssize_t n = send(sock, data + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return Io::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Io::Error;
    // The peer's window is full: wait for room, never past the deadline.
    pollfd wait{sock, POLLOUT, 0};
    const int64_t left = deadlineMs - nowMs();
    // The deadline is checked only when the socket is full, so a peer that keeps taking bytes is
    // never cut off.
    if (left <= 0) return Io::TimedOut;
    // A poll that ends without room loops back to a send, which meets EAGAIN again and then the
    // deadline check.
    const int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) return Io::Error;
    if (ready > 0 && (wait.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return Io::Error;
    }
  }
  return Io::Done;
}

void setReceiveBound(int32_t sock, int32_t milliseconds) {
  timeval bound{};
  bound.tv_sec = milliseconds / 1000;
  // Example: 2500 ms becomes 2 s and 500000 µs.
  bound.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
}

Io recvSome(int32_t sock, uint8_t *data, size_t count, size_t &received, int64_t deadlineMs) {
  for (;;) {
    pollfd wait{sock, POLLIN, 0};
    const int64_t left = deadlineMs - nowMs();
    if (left <= 0) return Io::TimedOut;
    const int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return Io::Error;
    }
    if (ready == 0) return Io::TimedOut;
    // POLLHUP or POLLERR alone still reach recv below, which reports them as Closed or Error.
    if ((wait.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return Io::Error;
    }
    return recvWaiting(sock, data, count, received);
  }
}

// `received` is set only on Done. With a bound from setReceiveBound, an elapsed wait comes back as
// EAGAIN and becomes WouldBlock.
Io recvWaiting(int32_t sock, uint8_t *data, size_t count, size_t &received) {
  for (;;) {
    const ssize_t n = recv(sock, data, count, 0);
    if (n > 0) {
      received = static_cast<size_t>(n);
      return Io::Done;
    }
    if (n == 0) return Io::Closed;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Io::WouldBlock;
    return Io::Error;
  }
}

void closeSocket(int32_t sock, bool bothDirections) {
  if (sock < 0) return;
  // SHUT_WR sends the end of the stream to the peer before close; with both directions, reading is
  // shut down as well.
  shutdown(sock, bothDirections ? SHUT_RDWR : SHUT_WR);
  close(sock);
}

void shutdownSocket(int32_t sock) {
  if (sock >= 0) shutdown(sock, SHUT_RDWR);
}

int lastError() { return errno; }

void noteUnresolvedHost() { errno = EADDRNOTAVAIL; }

}  // namespace lanrpc::platform
