// The help text is the manual: every subcommand has one synopsis line in
// the list, and its own --help shows its arguments and an example.
#include <gtest/gtest.h>

#include <string>

#include "cli_runner.hpp"
#include "lanrpc.h"

namespace {

using namespace clitest;

// These are the seventeen subcommands the help test checks. A subcommand left out of this list is
// not checked.
const char *const kCommands[] = {"discover", "idn",    "write",    "read",  "query", "stb",
                                  "clear",    "trigger", "listeners", "config", "errors", "identity",
                                  "save",     "reboot", "flash",    "pages", "srq"};

TEST(Help, EverySubcommandIsListedAndExplainsItselfWithAnExample) {
  const CliRun top = runCli({"--help"});
  ASSERT_EQ(top.status, 0) << top.shown();
  EXPECT_NE(top.out.find("Exit status: 0 done; 1"), std::string::npos) << top.out;
  for (const char *command : kCommands) {
    SCOPED_TRACE(command);
    // A synopsis line starts on a new line, indented two spaces, with the name followed by a
    // space. This means a name that only begins a longer one cannot match.
    EXPECT_NE(top.out.find("\n  " + std::string(command) + " "), std::string::npos) << "listed with its synopsis";
    const CliRun help = runCli({command, "--help"});
    ASSERT_EQ(help.status, 0) << help.shown();
    const auto text = lines(help.out);
    ASSERT_GE(text.size(), 2u) << help.out;
    // The rfind call with position 0 tests whether the text starts with the usage. It runs on the
    // second line, because the first line of a subcommand's help is its synopsis.
    EXPECT_EQ(text[1].rfind(std::string("Usage: lanrpc ") + command + " ", 0), 0u)
        << "the synopsis line, then the usage:\n" << help.out;
    EXPECT_NE(help.out.find("\nExample"), std::string::npos) << help.out;
    // The example must show an indented invocation of this same subcommand.
    EXPECT_NE(help.out.find("  lanrpc " + std::string(command)), std::string::npos) << help.out;
  }
}

TEST(Help, VersionNamesTheToolAndTheLibrary) {
  const CliRun run = runCli({"--version"});
  ASSERT_EQ(run.status, 0) << run.shown();
  // Both the tool's version and the library's version are expected to equal lanrpc_version().
  EXPECT_EQ(run.out, std::string("lanrpc ") + lanrpc_version() + " (library " + lanrpc_version() + ")\n");
}

}  // namespace
