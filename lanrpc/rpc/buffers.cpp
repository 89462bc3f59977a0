/*
 * Allocates and frees the zero-filled call and reply buffer pair exported through the C interface.
 */
#include <cstdlib>
#include <initializer_list>

#include "lanrpc.h"
#include "rpc/constants.h"

extern "C" {

LANRPC_API int32_t LANRPC_CALL getRpcBuffers(uint8_t **call, uint8_t **reply) {
  if (call == nullptr || reply == nullptr) return 0;
  *call = static_cast<uint8_t *>(std::calloc(1, lanrpc::kCallBufferSize));
  *reply = static_cast<uint8_t *>(std::calloc(1, lanrpc::kReplyBufferSize));
  // If either allocation failed, both are released and both pointers end null, so no half pair is
  // returned.
  if (*call == nullptr || *reply == nullptr) {
    freeRpcBuffers(call, reply);
    return 0;
  }
  return 1;
}

LANRPC_API void LANRPC_CALL freeRpcBuffers(uint8_t **call, uint8_t **reply) {
  for (uint8_t **buffer : {call, reply}) {
    if (buffer != nullptr && *buffer != nullptr) {
      std::free(*buffer);
      *buffer = nullptr;
    }
  }
}

}  // extern "C"
