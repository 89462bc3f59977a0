// The device command call that carries the gateway's GPIB bus commands:
// a command code and a small block of data on a link to the interface.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/core_call.h"
#include "core/device_params.h"

namespace lanrpc {

inline constexpr uint32_t kDeviceDocmd = 22;
// Requested argument length of every bus command but the raw command bytes.
inline constexpr int32_t kDocmdArgLength = 39;

struct BusCommand {
  uint32_t cmd;
  int32_t datasize;
  const uint8_t *data;
  size_t length;
};

// Sends one bus command; `decode(XdrReader&)` gets the reader positioned at
// the data_out length word when the gateway reported success. `request`
// carries the procedure, the requested length and the failure results.
template <typename Decode>
int32_t docmdOperation(const CoreRequest &request, int32_t lid, const BusCommand &command, Decode &&decode) {
  CoreRequest withResults = request;
  withResults.resultWords = 2;  // error, data_out length
  return coreOperation(
      withResults,
      [&](XdrWriter &args) {
        args.integer(lid).integer(0).integer(kIoTimeout).integer(0);  // flags, I/O and lock time-outs
        args.word(command.cmd).integer(1).integer(command.datasize);  // network order
        args.opaque(command.data, command.length);
      },
      decode);
}

inline int32_t docmdOperation(const CoreRequest &request, int32_t lid, const BusCommand &command) {
  return docmdOperation(request, lid, command, [](XdrReader &) {});
}

}  // namespace lanrpc
