/*
 * Turns library status codes and command-line errors into Failure exceptions that carry exit
 * status 1 or 2.
 */
#include "failure.hpp"

#include "lanrpc.h"

namespace cli {

void check(int32_t code, const std::string &what) {
  if (code != LANRPC_OK) throw Failure(what + ": " + lanrpc_strerror(code), kExitFailed);
}

void usageError(const std::string &message) { throw Failure(message, kExitUsage); }

}  // namespace cli
