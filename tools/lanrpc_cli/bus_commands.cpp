// listeners: the instruments on the gateway's GPIB bus.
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

// Implements the listeners subcommand. It opens a session and a link to the gateway's own address
// 0,0 and hands the library the addresses 1 to 30 followed by the -1 end marker. It then prints
// each entry the search returned, either as plain lines or as a JSON array under "listeners".
// addBusCommands binds a shared ListenerOptions into the parser, so the run lambda sees the values
// that parsing filled in.
constexpr int16_t kFirstAddress = 1;
constexpr int16_t kLastAddress = 30;
constexpr int16_t kEndOfList = -1;

struct ListenerOptions {
  ConnectionOptions connection;
  bool json = false;
};

void listeners(const ListenerOptions &options) {
  Connection connection(options.connection);
  Link bus(connection, GpibAddress{0, 0});
  std::vector<int16_t> addresses;
  for (int16_t address = kFirstAddress; address <= kLastAddress; ++address) addresses.push_back(address);
  addresses.push_back(kEndOfList);
  // room counts only the real addresses (30), not the -1 that ends the list.
  const auto room = static_cast<int32_t>(addresses.size() - 1);
  // results holds 32 entries, all preset to the end marker, which is two more than room.
  std::vector<int16_t> results(addresses.size() + 1, kEndOfList);
  int32_t found = 0;
  check(lanrpc_find_listeners(connection.session(), bus.id(), addresses.data(), results.data(), room, &found),
        "the listener search on " + options.connection.host + " failed");
  Json::Array list;
  std::string plain;
  // Only the first `found` entries are read; listenerText turns each one into "P" or "P,S".
  for (int32_t i = 0; i < found; ++i) {
    const std::string address = listenerText(results[static_cast<size_t>(i)]);
    list.emplace_back(address);
    plain += address + '\n';
  }
  emit(options.json, Json::Object{{"listeners", std::move(list)}}, plain);
}

}  // namespace

void addBusCommands(CommandTable &table) {
  auto options = std::make_shared<ListenerOptions>();
  CLI::App &command = table.add(
      "listeners", "List the instruments on the gateway's GPIB bus, one ADDRESS per line",
      "Probes addresses 1 to 30 (the gateway's own is skipped) and prints the address of\n"
      "every instrument that answered: P, or P,S for one answering only at a secondary\n"
      "address.\n"
      "Example:\n  lanrpc listeners 192.168.0.254",
      [options] { listeners(*options); });
  addConnectionOptions(command, options->connection);
  addJsonFlag(command, options->json);
}

}  // namespace cli
