// config: the gateway's settings by name, read all, read one, or set one.
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_table.hpp"
#include "connection.hpp"
#include "dotted_quad.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "output.hpp"

namespace cli {
namespace {

// Room for a text setting (32 characters and a NUL).
constexpr int32_t kTextRoom = 33;

// Implements config, which reads every setting, reads one, or sets one, depending on whether NAME
// and VALUE were given. The setting names come from the library by index. lanrpc_setting_is_text
// returns 1 for a text setting and 0 for a word setting, and the NAME validator refuses any name
// for which it returns a negative value. readSetting yields both the plain text and the JSON form
// of a value: the three address settings appear dotted, and other words appear as signed 32-bit
// numbers. A word to be set is parsed before the connection opens, so text that is not a value
// fails as a usage error without any network traffic.
struct ConfigOptions {
  ConnectionOptions connection;
  std::string name;
  std::string value;
  CLI::Option *valueGiven = nullptr;
  bool json = false;
};

// The settings whose words are shown and accepted as dotted IPv4 addresses.
bool isAddressSetting(std::string_view name) { return name == "ip_number" || name == "netmask" || name == "gateway"; }

std::vector<std::string> settingNames() {
  std::vector<std::string> names;
  // The loop declares the name in its condition and stops at the first index for which the library
  // returns null; with n settings it collects indices 0 to n-1.
  for (int32_t i = 0; const char *name = lanrpc_setting_name(i); ++i) names.emplace_back(name);
  return names;
}

std::string joined(const std::vector<std::string> &names) {
  std::string text;
  // The separator goes only between names: {"a", "b"} gives "a, b", and an empty list gives "".
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// One setting's value as read: its text for plain output and its JSON.
std::pair<std::string, Json> readSetting(Connection &connection, const std::string &name) {
  const std::string what = "cannot read " + name + " from " + connection.host();
  if (lanrpc_setting_is_text(name.c_str()) == 1) {
    // The buffer starts zeroed, and kTextRoom bytes are offered to the library as its size.
    char text[kTextRoom] = {};
    check(lanrpc_get_text(connection.session(), name.c_str(), text, kTextRoom), what);
    return {text, Json(text)};
  }
  uint32_t value = 0;
  check(lanrpc_get_setting(connection.session(), name.c_str(), &value), what);
  if (isAddressSetting(name)) return {dottedQuad(value), Json(dottedQuad(value))};
  // The word is reinterpreted as signed, so 0xFFFFFFFF prints as -1 in both plain and JSON output.
  const auto number = static_cast<int32_t>(value);
  return {std::to_string(number), Json(number)};
}

// A word setting's value from the command line: decimal or 0x-hexadecimal,
// or dotted for the three addresses. A usage error for other text.
uint32_t wordValue(const std::string &name, const std::string &text) {
  if (isAddressSetting(name)) {
    // Text that is not dotted falls through to number parsing, so 167772167 is also accepted for
    // 10.0.0.7.
    if (const auto address = parseDottedQuad(text)) return *address;
  }
  // The prefix counts only when at least one character follows it; "0x" alone is parsed as
  // decimal, from_chars stops at 'x', and the stop != end test refuses it.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = std::string_view(text).substr(hex ? 2 : 0);
  uint32_t value = 0;
  const char *end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, hex ? 16 : 10);
  // The empty-digits, error and trailing-text tests together refuse "", "12a", "0xZ", and
  // "4294967296", which is out of range for uint32_t.
  if (digits.empty() || error != std::errc{} || stop != end)
    usageError("config: '" + text + "' is not a value for " + name +
               (isAddressSetting(name) ? " (a dotted address a.b.c.d or a number)"
                                       : " (a number from 0 to 4294967295, decimal or 0x-hexadecimal)"));
  return value;
}

void printAll(Connection &connection, bool json) {
  std::vector<std::pair<std::string, std::string>> rows;
  Json::Object document;
  for (const std::string &name : settingNames()) {
    auto [text, value] = readSetting(connection, name);
    rows.emplace_back(name, text);
    document.emplace_back(name, std::move(value));
  }
  emit(json, document, columns(rows));
}

void config(const ConfigOptions &options) {
  // valueGiven is set by addConfigCommands, so that must have run first; count() tells a VALUE
  // left off the command line from one given as empty text.
  const bool setting = options.valueGiven->count() > 0;
  const bool text = lanrpc_setting_is_text(options.name.c_str()) == 1;
  // A value that cannot be one is refused before anything is sent.
  const uint32_t word = setting && !text ? wordValue(options.name, options.value) : 0;
  Connection connection(options.connection);
  // An empty NAME means none was given, and then every setting is printed.
  if (options.name.empty()) {
    printAll(connection, options.json);
  } else if (!setting) {
    auto [plain, value] = readSetting(connection, options.name);
    emit(options.json, Json::Object{{options.name, std::move(value)}}, plain);
  } else if (text) {
    check(lanrpc_set_text(connection.session(), options.name.c_str(), options.value.c_str()),
          "cannot set " + options.name + " to '" + options.value + "' (at most 32 characters)");
  } else {
    check(lanrpc_set_setting(connection.session(), options.name.c_str(), word),
          "cannot set " + options.name + " to " + options.value);
  }
}

CLI::Validator settingNameCheck() {
  return CLI::Validator(
      [](std::string &name) {
        // CLI11 takes an empty string as acceptance; any other string becomes the usage error's
        // message.
        if (lanrpc_setting_is_text(name.c_str()) >= 0) return std::string();
        return "no setting named '" + name + "'; the settings are: " + joined(settingNames());
      },
      "NAME");
}

}  // namespace

void addConfigCommands(CommandTable &table) {
  auto options = std::make_shared<ConfigOptions>();
  CLI::App &command = table.add(
      "config", "Print the gateway's settings, one setting, or set one (NAME VALUE)",
      "Without NAME prints every setting with its value; with NAME prints that one; with\n"
      "NAME and VALUE sets it (in the running gateway: 'lanrpc save' keeps it over a reboot).\n"
      "ip_number, netmask and gateway are dotted addresses; switches take 0 or 1; eos_char\n"
      "0-255; interface_name and hostname are text of at most 32 characters.\n"
      "Settings: " + joined(settingNames()) + ".\n"
      "Examples:\n  lanrpc config 192.168.0.254\n  lanrpc config 192.168.0.254 ip_number 10.0.0.7\n"
      "  lanrpc config 192.168.0.254 eos_char 0x0A",
      [options] { config(*options); });
  addConnectionOptions(command, options->connection);
  command.add_option("NAME", options->name, "A setting's name")->check(settingNameCheck());
  // The option pointer is kept so that config can ask whether VALUE appeared.
  options->valueGiven = command.add_option("VALUE", options->value, "The value to set");
  addJsonFlag(command, options->json);
}

}  // namespace cli
