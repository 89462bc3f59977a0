// The gateway's own records and maintenance: errors, identity, save, reboot.
#include <memory>
#include <string>
#include <vector>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "output.hpp"

namespace cli {
namespace {

// The most values the error log holds.
constexpr int32_t kLogRoom = 270;
// The size of the identity buffer, which is also the length passed to lanrpc_idn.
constexpr int32_t kIdentityRoom = 1100;

// Shared by all four unit commands; json is bound only for errors and identity.
struct UnitOptions {
  ConnectionOptions connection;
  bool json = false;
};

void errors(const UnitOptions &options) {
  Connection connection(options.connection);
  // The full room is passed and count reports how many values were filled; only those are printed.
  // An empty log prints nothing in plain form and {"errors":[]} with --json.
  std::vector<int32_t> values(kLogRoom);
  int32_t count = 0;
  check(lanrpc_error_log(connection.session(), values.data(), kLogRoom, &count),
        "cannot read the error log of " + options.connection.host);
  Json::Array list;
  std::string plain;
  for (int32_t i = 0; i < count; ++i) {
    list.emplace_back(values[static_cast<size_t>(i)]);
    plain += std::to_string(values[static_cast<size_t>(i)]) + '\n';
  }
  emit(options.json, Json::Object{{"errors", std::move(list)}}, plain);
}

void identity(const UnitOptions &options) {
  Connection connection(options.connection);
  lanrpc_session *session = connection.session();
  const std::string from = " of " + options.connection.host;
  // These calls take no length argument; the buffers are zero-filled before the library writes
  // into them.
  char serial[9] = {};
  char mac[13] = {};
  char revision[8] = {};
  char idn[kIdentityRoom] = {};
  // Each check throws on the first failure, so the reads after a failing one do not happen and
  // nothing is printed.
  check(lanrpc_serial_number(session, 0, serial), "cannot read the serial number" + from);
  check(lanrpc_mac_address(session, 0, mac), "cannot read the MAC address" + from);
  check(lanrpc_fw_revision(session, 0, revision), "cannot read the firmware revision" + from);
  check(lanrpc_idn(session, idn, kIdentityRoom), "cannot read the identity string" + from);
  emit(options.json,
       Json::Object{{"serial", serial}, {"mac", mac}, {"revision", revision}, {"idn", idn}},
       columns({{"serial", serial}, {"mac", mac}, {"revision", revision}, {"idn", idn}}));
}

void maintain(const UnitOptions &options, int32_t(LANRPC_CALL *command)(lanrpc_session *), const std::string &what) {
  Connection connection(options.connection);
  check(command(connection.session()), "cannot " + what + " " + options.connection.host);
}

}  // namespace

void addUnitCommands(CommandTable &table) {
  {
    auto options = std::make_shared<UnitOptions>();
    CLI::App &command = table.add(
        "errors", "Print the gateway's error log, one value per line",
        "Example:\n  lanrpc errors 192.168.0.254", [options] { errors(*options); });
    addConnectionOptions(command, options->connection);
    addJsonFlag(command, options->json);
  }
  {
    auto options = std::make_shared<UnitOptions>();
    CLI::App &command = table.add(
        "identity", "Print the gateway's serial number, MAC address, firmware revision and identity",
        "Example:\n  lanrpc identity 192.168.0.254", [options] { identity(*options); });
    addConnectionOptions(command, options->connection);
    addJsonFlag(command, options->json);
  }
  {
    auto options = std::make_shared<UnitOptions>();
    CLI::App &command = table.add(
        "save", "Make the gateway save its settings, to keep them over a reboot",
        "Example (a new host name that stays):\n  lanrpc config 192.168.0.254 hostname lab-3\n  lanrpc save 192.168.0.254",
        [options] { maintain(*options, lanrpc_save_config, "save the settings of"); });
    addConnectionOptions(command, options->connection);
  }
  {
    auto options = std::make_shared<UnitOptions>();
    CLI::App &command = table.add(
        "reboot", "Make the gateway reboot",
        "The gateway answers, then drops every connection and is silent while it starts.\n"
        "Example:\n  lanrpc reboot 192.168.0.254",
        [options] { maintain(*options, lanrpc_reboot, "reboot"); });
    addConnectionOptions(command, options->connection);
  }
}

}  // namespace cli
