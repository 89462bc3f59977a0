// The unit's argument-less commands: reload its settings, reset them to the
// factory's, save them, reboot.
//
// This file defines the export `reboot`; it must not include a system
// header that declares the C library function of that name.
#include "config/config_call.h"

namespace lanrpc {
namespace {

constexpr uint32_t kReloadConfig = 20;
constexpr uint32_t kReloadFactory = 21;
constexpr uint32_t kCommitConfig = 22;
constexpr uint32_t kReboot = 23;

int32_t command(uint32_t procedure) {
  return configOperation(
      {procedure, 0}, [](XdrWriter &) {}, [](int32_t status, XdrReader &) { return status; });
}

}  // namespace

int32_t rebootUnit() { return command(kReboot); }

}  // namespace lanrpc

extern "C" {

LANRPC_API int32_t LANRPC_CALL reload_config(void) { return lanrpc::command(lanrpc::kReloadConfig); }
LANRPC_API int32_t LANRPC_CALL reload_factory(void) { return lanrpc::command(lanrpc::kReloadFactory); }
LANRPC_API int32_t LANRPC_CALL commit_config(void) { return lanrpc::command(lanrpc::kCommitConfig); }
LANRPC_API int32_t LANRPC_CALL reboot(void) { return lanrpc::rebootUnit(); }

}  // extern "C"
