// The commands that act on one instrument without a message: stb, clear,
// trigger.
#include <functional>
#include <memory>
#include <string>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "output.hpp"

namespace cli {
namespace {

// Implements stb, clear and trigger, each acting on one instrument through a session and a link
// that last as long as the command. Each command gets its own DeviceOptions in a shared_ptr, which
// its run lambda keeps alive. addDeviceCommand binds HOST, the connection options and a required,
// validated ADDRESS to those options. stb reads the status byte and prints it in decimal, or as
// JSON together with the address. clear and trigger pass the library function to operate, which
// reports nothing but a failure.
struct DeviceOptions {
  ConnectionOptions connection;
  std::string address;
  bool json = false;
};

using DeviceOperation = int32_t(LANRPC_CALL *)(lanrpc_session *, int32_t);

void statusByte(const DeviceOptions &options) {
  Connection connection(options.connection);
  // The dereference relies on gpibAddressCheck having accepted ADDRESS during parsing; ADDRESS is
  // required, so a value is always present.
  Link link(connection, *parseGpibAddress(options.address));
  int32_t status = 0;
  check(lanrpc_readstb(connection.session(), link.id(), &status),
        "cannot read the status byte of GPIB address " + options.address);
  // The JSON form carries the address as typed, for example "5,2", next to the status number.
  emit(options.json, Json::Object{{"address", options.address}, {"status", status}}, std::to_string(status));
}

void operate(const DeviceOptions &options, DeviceOperation operation, const std::string &what) {
  Connection connection(options.connection);
  Link link(connection, *parseGpibAddress(options.address));
  check(operation(connection.session(), link.id()), "cannot " + what + " GPIB address " + options.address);
}

// All three device commands share this setup, so HOST, the connection options and ADDRESS appear
// in the same order on each.
CLI::App &addDeviceCommand(CommandTable &table, DeviceOptions &options, const std::string &name,
                           const std::string &synopsis, const std::string &details, std::function<void()> run) {
  CLI::App &command = table.add(name, synopsis, details, std::move(run));
  addConnectionOptions(command, options.connection);
  command.add_option("ADDRESS", options.address, "GPIB address P or P,S of the instrument (0: the gateway itself)")
      ->required()
      ->check(gpibAddressCheck());
  return command;
}

}  // namespace

void addDeviceCommands(CommandTable &table) {
  {
    // Each block creates its own options object, so the three subcommands never share bound
    // variables.
    auto options = std::make_shared<DeviceOptions>();
    CLI::App &command = addDeviceCommand(
        table, *options, "stb", "Print the status byte of the instrument at ADDRESS (0-255)",
        "Reads the status byte (a serial poll) and prints it in decimal.\n"
        "Example:\n  lanrpc stb 192.168.0.254 5",
        [options] { statusByte(*options); });
    addJsonFlag(command, options->json);
  }
  {
    auto options = std::make_shared<DeviceOptions>();
    addDeviceCommand(table, *options, "clear", "Send a device clear to the instrument at ADDRESS",
                     "Example:\n  lanrpc clear 192.168.0.254 5",
                     [options] { operate(*options, lanrpc_clear, "clear"); });
  }
  {
    auto options = std::make_shared<DeviceOptions>();
    addDeviceCommand(table, *options, "trigger", "Send a group execute trigger to the instrument at ADDRESS",
                     "Example:\n  lanrpc trigger 192.168.0.254 5",
                     [options] { operate(*options, lanrpc_trigger, "trigger"); });
  }
}

}  // namespace cli
