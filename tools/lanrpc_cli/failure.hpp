// A command that cannot do its work throws a Failure; main prints its one
// line ("lanrpc: WHAT: WHY") on stderr and exits with its status.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "exit_codes.hpp"

namespace cli {

class Failure : public std::runtime_error {
 public:
  Failure(const std::string &message, int exitCode) : std::runtime_error(message), exitCode_(exitCode) {}
  int exitCode() const { return exitCode_; }

 private:
  int exitCode_;
};

// Throws "WHAT: <the library's name of code>" (status 1) unless code is 0.
void check(int32_t code, const std::string &what);
// Throws a wrong-command-line failure (status 2).
[[noreturn]] void usageError(const std::string &message);

}  // namespace cli
