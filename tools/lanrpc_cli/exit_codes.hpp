// The command's exit statuses. Scripts tell the kinds of failure apart by
// them; the --help text lists them.
#pragma once

namespace cli {

enum ExitCode : int {
  kExitOk = 0,
  kExitFailed = 1,   // the library, the unit or a device reported a failure
  kExitUsage = 2,    // the command line is wrong (CLI11's errors and the tool's own checks)
  kExitTimeout = 3,  // srq: the service requests did not all come within the wait
};

// The lines of the --help text that explain the statuses.
inline constexpr const char *kExitCodeHelp =
    "Exit status: 0 done; 1 the library, the unit or the instrument reported a failure\n"
    "(stderr names the code); 2 wrong command line; 3 srq: not every service request\n"
    "came within --timeout.";

}  // namespace cli
