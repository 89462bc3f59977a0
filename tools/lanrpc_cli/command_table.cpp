/*
 * Registers each subcommand with CLI11 together with its work, and once parsing is done runs the
 * work of every subcommand that CLI11 reports as parsed.
 */
#include "command_table.hpp"

namespace cli {

CLI::App &CommandTable::add(const std::string &name, const std::string &synopsis, const std::string &details,
                            std::function<void()> run) {
  CLI::App *command = app_.add_subcommand(name, synopsis);
  command->footer(details);
  commands_.emplace_back(command, std::move(run));
  return *command;
}

void CommandTable::runChosen() const {
  for (const auto &[command, run] : commands_)
    if (command->parsed()) run();
}

}  // namespace cli
