/*
 * Writes the record mark and the 44-byte RPC call header that arguments follow, with the session's
 * current xid and null credentials.
 */
#include "lanrpc.h"
#include "rpc/state.h"
#include "rpc/xdr.h"

extern "C" LANRPC_API void LANRPC_CALL setupRPC(uint8_t *call, uint32_t program, uint32_t version, uint32_t procedure,
                                                int32_t argLength) {
  if (call == nullptr) return;
  // For example, 5 argument bytes round to 8, so the mark carries 48 below its high last-fragment
  // bit.
  const uint32_t rounded = (static_cast<uint32_t>(argLength) + 3u) & ~3u;
  const uint32_t header[] = {
      0x80000000u | (rounded + 40u),
      lanrpc::current().xid.load(),
      0,  // CALL
      2,  // RPC version
      program,
      version,
      procedure,
      0, 0,  // credential: AUTH_NULL, empty
      0, 0,  // verifier: AUTH_NULL, empty
  };
  for (size_t i = 0; i < std::size(header); ++i) lanrpc::putWord(call + 4 * i, header[i]);
}
