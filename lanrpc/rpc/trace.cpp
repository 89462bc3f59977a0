/*
 * Turns one finished exchange into a single trace line for the current session. The call's xid,
 * program and procedure are read from fixed offsets of the call buffer, and the program/procedure
 * pair is looked up in a fixed table to get a readable name. The channel name comes from matching
 * the socket against the session's four channels. The line goes to Session::trace, which passes it
 * to the trace callback if one is set. Both lookups read current(), so the calling thread must be
 * on the session that owns the exchange.
 */
#include "rpc/trace.h"

#include <cstdio>

#include "rpc/constants.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

namespace lanrpc {
namespace {

// One known program/procedure pair and its printed name. The table is searched linearly, so row
// order does not matter and the first match wins.
struct ProcedureName {
  uint32_t program;
  uint32_t procedure;
  const char *name;
};

constexpr ProcedureName kNames[] = {
    {kPortmapProgram, 3, "GETPORT"},
    {kAbortProgram, 1, "device_abort"},
    {kCoreProgram, 10, "create_link"},
    {kCoreProgram, 11, "device_write"},
    {kCoreProgram, 12, "device_read"},
    {kCoreProgram, 13, "device_readstb"},
    {kCoreProgram, 14, "device_trigger"},
    {kCoreProgram, 15, "device_clear"},
    {kCoreProgram, 16, "device_remote"},
    {kCoreProgram, 17, "device_local"},
    {kCoreProgram, 18, "device_lock"},
    {kCoreProgram, 19, "device_unlock"},
    {kCoreProgram, 20, "device_enable_srq"},
    {kCoreProgram, 22, "device_docmd"},
    {kCoreProgram, 23, "destroy_link"},
    {kCoreProgram, 25, "create_intr_chan"},
    {kCoreProgram, 26, "destroy_intr_chan"},
    {kConfigProgram, 1, "interface_name"},
    {kConfigProgram, 6, "comm_timeout"},
    {kConfigProgram, 7, "hostname"},
    {kConfigProgram, 8, "static_ip_mode"},
    {kConfigProgram, 9, "ip_number"},
    {kConfigProgram, 10, "netmask"},
    {kConfigProgram, 11, "gateway"},
    {kConfigProgram, 12, "keepalive"},
    {kConfigProgram, 13, "gpib_address"},
    {kConfigProgram, 14, "system_controller"},
    {kConfigProgram, 15, "ren_mode"},
    {kConfigProgram, 16, "eos_8bit_mode"},
    {kConfigProgram, 17, "auto_eos_mode"},
    {kConfigProgram, 18, "eos_active_mode"},
    {kConfigProgram, 19, "eos_char"},
    {kConfigProgram, 20, "reload_config"},
    {kConfigProgram, 21, "reload_factory"},
    {kConfigProgram, 22, "commit_config"},
    {kConfigProgram, 23, "reboot"},
    {kConfigProgram, 24, "fw_revision"},
    {kConfigProgram, 25, "idnReply"},
    {kConfigProgram, 26, "errorLogger"},
    {kConfigProgram, 27, "agilent_mode"},
    {kConfigProgram, 28, "activate6285"},
    {kConfigProgram, 29, "addresses6285"},
    {kConfigProgram, 10001, "serial_number"},
    {kConfigProgram, 10002, "mac_address"},
    {kConfigProgram, 10003, "flash"},
};

// A pair that has no row in kNames prints as "?". A new procedure only needs a row added here.
const char *procedureName(uint32_t program, uint32_t procedure) {
  for (const ProcedureName &known : kNames)
    if (known.program == program && known.procedure == procedure) return known.name;
  return "?";
}

}  // namespace

const char *channelName(int32_t sock) {
  // The names follow ChannelIndex order, so the kRpcChannel slot prints as "portmap".
  static constexpr const char *kChannelNames[kChannelCount] = {"portmap", "core", "abort", "config"};
  Session &session = current();
  for (int i = 0; i < kChannelCount; ++i)
    if (sock != -1 && session.channel(i) == sock) return kChannelNames[i];
  return "socket";
}

void traceExchange(const char *channel, const uint8_t *call, int32_t transport, int64_t micros) {
  Session &session = current();
  // These offsets count the 4-byte record mark at the front of the call: the xid is at 4, the
  // program at 16 and the procedure at 24.
  const uint32_t xid = getWord(call + 4);
  const uint32_t program = getWord(call + 16);
  const uint32_t procedure = getWord(call + 24);
  char line[160];
  // With transport 0 the line ends "xid 7: 0, 850 us". Otherwise it reads, for example, "xid 7:
  // transport code 2, 1500 us". A line longer than 160 bytes is cut short by snprintf.
  std::snprintf(line, sizeof line, "%s %s (%u/%u) xid %u: %s%d, %lld us", channel,
                procedureName(program, procedure), program, procedure, xid, transport == 0 ? "" : "transport code ",
                transport, static_cast<long long>(micros));
  session.trace(line);
}

}  // namespace lanrpc
