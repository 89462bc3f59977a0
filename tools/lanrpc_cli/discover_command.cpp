// discover: the broadcast search for gateways.
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "output.hpp"

namespace cli {
namespace {

// The search's own bound on the servers it keeps.
constexpr int32_t kRoom = 256;

// Implements discover, which broadcasts a search for gateways without opening a session and prints
// every address that answered, one per line or as a JSON array under "gateways". When tracing is
// on, the trace goes to the library's default session through a null session pointer. The library
// fills a heap array of kRoom slots of 16 characters each and reports how many slots it used. An
// empty interface name is passed as null, and omitting --wait passes 0.
struct DiscoverOptions {
  std::string interfaceName;
  int32_t waitMs = 0;
  bool json = false;
  bool trace = false;
};

void discover(const DiscoverOptions &options) {
  if (options.trace) traceToStderr(nullptr);
  // The slots live on the heap as one block of 256 × 16 bytes, and unique_ptr frees it on every
  // path, including the one where check throws.
  const auto found = std::make_unique<char[][16]>(kRoom);
  int32_t count = 0;
  check(lanrpc_discover(options.interfaceName.empty() ? nullptr : options.interfaceName.c_str(), options.waitMs,
                        found.get(), kRoom, &count),
        "the search for gateways failed");
  Json::Array addresses;
  std::string plain;
  // The bound on kRoom keeps a reported count that is larger than the array from reading past it.
  for (int32_t i = 0; i < count && i < kRoom; ++i) {
    // strnlen stops at the first NUL or at 16 bytes, so a slot that fills all 16 bytes still gives
    // a bounded string.
    const std::string address(found[i], strnlen(found[i], sizeof found[i]));
    addresses.emplace_back(address);
    plain += address + '\n';
  }
  emit(options.json, Json::Object{{"gateways", std::move(addresses)}}, plain);
}

}  // namespace

void addDiscoverCommand(CommandTable &table) {
  auto options = std::make_shared<DiscoverOptions>();
  CLI::App &command = table.add(
      "discover", "Search the local networks for gateways (broadcast); one address per line",
      "Broadcasts a search from every network interface that is up (or from IF alone)\n"
      "and prints the address of every gateway that answered, one per line.\n"
      "Example:\n  lanrpc discover --interface eth1 --wait 2000",
      [options] { discover(*options); });
  command.add_option("--interface", options->interfaceName, "Search through this network interface only")
      ->type_name("IF");
  command
      .add_option("--wait", options->waitMs,
                  "How long to wait for answers, in milliseconds (default: the search's own eight passes)")
      ->type_name("MS")
      ->check(CLI::Range(0, std::numeric_limits<int32_t>::max()));
  addJsonFlag(command, options->json);
  addTraceFlag(command, options->trace);
}

}  // namespace cli
