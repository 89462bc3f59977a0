// The second family's code space: transport outcomes, the first family's
// results translated, and the name of every code.
#include <cstdio>

#include "sessions/family_call.h"

namespace lanrpc {
namespace {

struct Named {
  int32_t code;
  const char *text;
};

constexpr Named kCodes[] = {
    {LANRPC_OK, "LANRPC_OK: done"},
    {LANRPC_E_ARGUMENT, "LANRPC_E_ARGUMENT: an argument was refused; nothing was sent"},
    {LANRPC_E_NOT_OPEN, "LANRPC_E_NOT_OPEN: the connection, or the channel the call needs, is not open"},
    {LANRPC_E_TIMEOUT, "LANRPC_E_TIMEOUT: no reply (or no room to send) within the reply time-out; channel closed"},
    {LANRPC_E_SOCKET, "LANRPC_E_SOCKET: a socket error; channel closed"},
    {LANRPC_E_PEER_CLOSED, "LANRPC_E_PEER_CLOSED: the unit closed the connection; channel closed"},
    {LANRPC_E_REJECTED, "LANRPC_E_REJECTED: a reply was rejected (another call's, not accepted, too long or too short)"},
    {LANRPC_E_INEXACT, "LANRPC_E_INEXACT: a byte count did not come out exact"},
    {LANRPC_E_HOST, "LANRPC_E_HOST: the host text names no address"},
    {LANRPC_E_CONNECT, "LANRPC_E_CONNECT: the unit could not be connected to"},
    {LANRPC_E_INTERFACE, "LANRPC_E_INTERFACE: the bind interface does not exist or cannot be used"},
    {LANRPC_E_FILE, "LANRPC_E_FILE: a file could not be read, or its size is out of range"},
    {LANRPC_E_NO_MEMORY, "LANRPC_E_NO_MEMORY: memory could not be had"},
    {LANRPC_E_INTERRUPT, "LANRPC_E_INTERRUPT: the interrupt channel could not be set up"},
    {LANRPC_E_CLOSING, "LANRPC_E_CLOSING: the session is being closed"},
    {LANRPC_E_UNKNOWN_NAME, "LANRPC_E_UNKNOWN_NAME: no setting of that name"},
    {LANRPC_E_NOT_FOUND, "LANRPC_E_NOT_FOUND: nothing answered"},
};

// Positive codes are error words of the unit or device; their texts are
// made once, for the common small ones.
constexpr int32_t kNamedErrorWords = 64;

}  // namespace

int32_t transportCode(const LastExchange &last) {
  switch (last.transport) {
    case 1: return LANRPC_E_INEXACT;
    case 2: return last.timedOut ? LANRPC_E_TIMEOUT : LANRPC_E_SOCKET;
    case 3: return last.channelMissing ? LANRPC_E_NOT_OPEN : LANRPC_E_PEER_CLOSED;
    case 4: return LANRPC_E_REJECTED;
  }
  return LANRPC_E_SOCKET;
}

int32_t familyCode(const LastExchange &last, Reporting reporting, int32_t result) {
  if (result == 0) return LANRPC_OK;
  if (last.transport != 0) return transportCode(last);
  if (last.openFailure != 0) return last.openFailure;
  // Results the operations give before anything is sent.
  if (!last.sent) {
    switch (result) {
      case -1: return LANRPC_E_NOT_OPEN;
      case -2:
      case 5: return LANRPC_E_ARGUMENT;
      case 6: return reporting == Reporting::Config ? LANRPC_E_NOT_OPEN : result;
      case 9: return reporting == Reporting::Config ? LANRPC_E_NO_MEMORY : result;
    }
  }
  if (result > 0) return result;  // the device's error or the unit's status
  // A negative result after an exchange: a refusal of the operation's own
  // (a device name too long, an address out of range), or a connection
  // that is gone.
  return current().eth488Open ? LANRPC_E_ARGUMENT : LANRPC_E_NOT_OPEN;
}

}  // namespace lanrpc

extern "C" {

LANRPC_API const char *LANRPC_CALL lanrpc_version(void) { return LANRPC_VERSION_TEXT; }

LANRPC_API const char *LANRPC_CALL lanrpc_strerror(int32_t code) {
  for (const auto &named : lanrpc::kCodes)
    if (named.code == code) return named.text;
  if (code > 0) {
    static const auto texts = [] {
      struct Texts {
        char text[lanrpc::kNamedErrorWords][48];
      } made{};
      for (int32_t i = 0; i < lanrpc::kNamedErrorWords; ++i)
        std::snprintf(made.text[i], sizeof made.text[i], "device or unit error %d", static_cast<int>(i));
      return made;
    }();
    if (code < lanrpc::kNamedErrorWords) return texts.text[code];
    return "device or unit error (a large error word)";
  }
  return "unknown code";
}

}  // extern "C"
