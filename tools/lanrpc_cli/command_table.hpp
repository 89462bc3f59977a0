// The subcommands: each is a CLI11 subcommand with a one-line synopsis
// and a longer help text, and the work it does once the whole command
// line has been parsed.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

namespace cli {

class CommandTable {
 public:
  explicit CommandTable(CLI::App &app) : app_(app) {}

  // A subcommand `name`: `synopsis` is its line in the list of commands and
  // the start of its --help; `details` (what it does, an example) ends it.
  CLI::App &add(const std::string &name, const std::string &synopsis, const std::string &details,
                std::function<void()> run);
  // Runs the subcommand the command line chose.
  void runChosen() const;

 private:
  CLI::App &app_;
  std::vector<std::pair<CLI::App *, std::function<void()>>> commands_;
};

// Each file of subcommands adds its own.
void addDiscoverCommand(CommandTable &table);
void addMessageCommands(CommandTable &table);
void addDeviceCommands(CommandTable &table);
void addBusCommands(CommandTable &table);
void addConfigCommands(CommandTable &table);
void addUnitCommands(CommandTable &table);
void addFlashCommands(CommandTable &table);
void addSrqCommand(CommandTable &table);

}  // namespace cli
