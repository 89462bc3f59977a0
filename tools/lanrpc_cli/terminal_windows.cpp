/*
 * Asks the C runtime's _isatty whether stdout is a terminal.
 */
#include "terminal.hpp"

#include <cstdio>

#include <io.h>

namespace cli {

bool stdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace cli
