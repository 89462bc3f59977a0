// Whether stdout is a terminal. Kept apart from the files that include the
// library's header, whose `reboot` the system headers also declare.
#pragma once

namespace cli {

bool stdoutIsTerminal();

}  // namespace cli
