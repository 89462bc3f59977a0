/*
 * Formats what the commands print. emit chooses between a one-line JSON document and plain text,
 * columns lines up name and value pairs, and withoutLineEnd trims a device reply.
 */
#include "output.hpp"

#include <algorithm>
#include <iostream>

namespace cli {

void addJsonFlag(CLI::App &command, bool &json) {
  command.add_flag("--json", json, "Print one JSON document instead of plain text");
}

void emit(bool json, const Json &document, const std::string &plain) {
  if (json) {
    std::cout << document.text() << '\n';
  } else {
    std::cout << plain;
    if (!plain.empty() && plain.back() != '\n') std::cout << '\n';
  }
  std::cout.flush();
}

std::string columns(const std::vector<std::pair<std::string, std::string>> &rows) {
  size_t width = 0;
  for (const auto &row : rows) width = std::max(width, row.first.size());
  std::string out;
  // Names are padded to the longest name plus two spaces: with "mac" and "serial", "mac" gets 6 -
  // 3 + 2 = 5 spaces.
  for (const auto &[name, value] : rows) out += name + std::string(width - name.size() + 2, ' ') + value + '\n';
  return out;
}

std::string withoutLineEnd(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // Removing "\n" first and then "\r" handles both "\r\n" and a lone "\n".
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

}  // namespace cli
