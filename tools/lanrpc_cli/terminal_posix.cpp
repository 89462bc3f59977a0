/*
 * Asks POSIX isatty whether stdout is a terminal.
 */
#include "terminal.hpp"

#include <unistd.h>

namespace cli {

bool stdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

}  // namespace cli
