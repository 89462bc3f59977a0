// lanrpc: the 6240 gateway's operations from a shell.
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>

#include "command_table.hpp"
#include "exit_codes.hpp"
#include "failure.hpp"
#include "lanrpc.h"

namespace {

// The version line joins the tool's build-time version with the version string the library reports
// when it runs.
std::string versionText() {
  return std::string("lanrpc ") + LANRPC_CLI_VERSION + " (library " + lanrpc_version() + ")";
}

}  // namespace

int main(int argc, char **argv) {
  CLI::App app("Talks to 6240 LAN-to-GPIB gateways and the instruments behind them.\n"
               "HOST is the gateway's IPv4 address or host name; ADDRESS a GPIB address P or P,S\n"
               "(primary 0-30, secondary 1-30; 0 is the gateway's own interface).\n"
               "Run 'lanrpc COMMAND --help' for a command's arguments and an example.",
               "lanrpc");
  app.set_version_flag("--version", versionText, "Print the tool's and the library's version");
  // At most one; none is reported after parsing, so that an unknown word is
  // named as such rather than taken for a missing subcommand.
  app.require_subcommand(0, 1);
  app.footer(cli::kExitCodeHelp);

  // Each add call below registers its subcommands with the table, which keeps the action that
  // runChosen later runs for the one subcommand picked.
  cli::CommandTable table(app);
  cli::addDiscoverCommand(table);
  cli::addMessageCommands(table);
  cli::addDeviceCommands(table);
  cli::addBusCommands(table);
  cli::addConfigCommands(table);
  cli::addUnitCommands(table);
  cli::addFlashCommands(table);
  cli::addSrqCommand(table);

  try {
    app.parse(argc, argv);
    // Thrown into the catch below, so a bare "lanrpc" ends the same way as any other parse error,
    // with the missing-subcommand message and kExitUsage.
    if (app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  } catch (const CLI::ParseError &error) {
    // app.exit prints the help, the version or the error; only its zero result (help and
    // --version) becomes kExitOk.
    return app.exit(error) == 0 ? cli::kExitOk : cli::kExitUsage;
  }
  try {
    table.runChosen();
  } catch (const cli::Failure &failure) {
    // Plain output already written reaches stdout before the error line goes to stderr; the exit
    // code is the one the failure carries.
    std::cout.flush();
    std::cerr << "lanrpc: " << failure.what() << '\n';
    return failure.exitCode();
  }
  return cli::kExitOk;
}
