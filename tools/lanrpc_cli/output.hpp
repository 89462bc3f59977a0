// What the read commands print on stdout: their plain text, or with
// --json one JSON document on one line.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include "json.hpp"

namespace cli {

void addJsonFlag(CLI::App &command, bool &json);

// Prints `document` when json is set, else `plain` (a line feed added when
// it is not empty and lacks one).
void emit(bool json, const Json &document, const std::string &plain);

// "name value" lines with the values in one column.
std::string columns(const std::vector<std::pair<std::string, std::string>> &rows);

// A device's reply without the line end that closes it.
std::string withoutLineEnd(std::string text);

}  // namespace cli
