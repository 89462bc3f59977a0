// Programming the gateway's flash: flash (one image into an area) and
// pages (the web pages), with their progress.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "progress.hpp"

namespace cli {
namespace {

namespace fs = std::filesystem;

// The areas by name; their numbers are accepted as well.
const std::map<std::string, int32_t> kAreas{
    {"boot", -1}, {"factory", 100}, {"user", 101}, {"-1", -1}, {"0", 0}, {"1", 1}, {"100", 100}, {"101", 101},
};

// Implements flash and pages, which program the gateway's flash with one image file or with packed
// web pages. Both commands check their files locally before opening a session. They then call the
// library with Progress::report as the callback and their Progress object as its context. On a
// failure code the progress is abandoned before check throws; it is finished only after success.
// AREA text resolves through kAreas, where the names and the numbers both map to the library's
// area numbers. pages turns its arguments into one colon-joined list of names relative to the
// working directory, changing that directory when the files carry a folder.
struct FlashOptions {
  ConnectionOptions connection;
  std::string area;
  std::string file;
  std::vector<std::string> pages;
};

// A file the library would refuse to open is named before anything is sent.
void requireFile(const fs::path &file) {
  std::error_code error;
  // Any error from is_regular_file, such as a missing path, counts as not a regular file. It is
  // reported through check with LANRPC_E_FILE, so it carries the library's error text and exit
  // status 1.
  if (!fs::is_regular_file(file, error)) check(LANRPC_E_FILE, "cannot read " + file.string());
}

void flash(const FlashOptions &options) {
  requireFile(options.file);
  Connection connection(options.connection);
  Progress progress("flash " + options.area);
  const int32_t code =
      lanrpc_flash_file(connection.session(), kAreas.at(options.area), options.file.c_str(), Progress::report, &progress);
  if (code != LANRPC_OK) progress.abandon();
  check(code, "cannot flash " + options.file + " into area " + options.area + " of " + options.connection.host);
  progress.finish();
}

// The page list the library takes: names in the working directory joined
// by ':'. Files given with a folder must all be in one folder, which then
// becomes the working directory.
std::string pageList(const std::vector<std::string> &arguments) {
  // A single argument that contains ':' is taken as a ready-made LIST and passed on unchanged.
  // Each non-empty name in it is checked relative to the current directory. For "a:b" the loop
  // checks "a" (colon at 1), then "b" (colon clamped to 3), and ends at start 4; empty names in
  // "a::b" are skipped.
  if (arguments.size() == 1 && arguments.front().find(':') != std::string::npos) {
    const std::string &list = arguments.front();
    for (size_t start = 0; start < list.size();) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) requireFile(list.substr(start, colon - start));
      start = colon + 1;
    }
    return list;
  }
  std::string list;
  std::optional<fs::path> folder;
  for (const std::string &argument : arguments) {
    const fs::path file(argument);
    // In the file form a name containing ':' would split into two entries of the joined list, so
    // it is refused.
    if (argument.find(':') != std::string::npos) usageError("pages: a file name cannot hold ':': " + argument);
    requireFile(file);
    const fs::path parent = fs::absolute(file).parent_path();
    // fs::equivalent compares the folders as filesystem entries, so "www/a.html" and
    // "./www/b.html" count as one folder; both exist because requireFile has already passed.
    if (folder && !fs::equivalent(*folder, parent))
      usageError("pages: the page files must all be in one folder (" + argument + " is not in " + folder->string() + ")");
    folder = parent;
    // Only the file name goes into the list, because the library resolves names in the working
    // directory.
    list += (list.empty() ? "" : ":") + file.filename().string();
  }
  // PAGES is required, so the loop ran at least once and folder is set. The process changes
  // directory here, before the session opens.
  fs::current_path(*folder);
  return list;
}

void pages(const FlashOptions &options) {
  const std::string list = pageList(options.pages);
  Connection connection(options.connection);
  Progress progress("pages");
  const int32_t code = lanrpc_flash_pages(connection.session(), list.c_str(), Progress::report, &progress);
  if (code != LANRPC_OK) progress.abandon();
  check(code, "cannot load the web pages " + list + " into " + options.connection.host);
  progress.finish();
}

CLI::Validator areaCheck() {
  return CLI::Validator(
      [](std::string &area) {
        // An empty string tells CLI11 the AREA is accepted.
        return kAreas.count(area) > 0 ? std::string()
                                      : "'" + area + "' is no flash area: boot, factory, user, or -1, 0, 1, 100, 101";
      },
      "AREA");
}

}  // namespace

void addFlashCommands(CommandTable &table) {
  {
    auto options = std::make_shared<FlashOptions>();
    CLI::App &command = table.add(
        "flash", "Program FILE into the flash AREA of the gateway",
        "Sends the image with its checksum byte, record by record, showing the progress\n"
        "(a bar on a terminal, else a line per tenth). AREA: boot (-1), factory (100, also\n"
        "0), user (101), or 1. The new firmware runs after a reboot.\n"
        "Example:\n  lanrpc flash 192.168.0.254 factory firmware.bin",
        [options] { flash(*options); });
    addConnectionOptions(command, options->connection);
    command.add_option("AREA", options->area, "boot, factory, user, or a number -1, 0, 1, 100, 101")
        ->required()
        ->check(areaCheck());
    command.add_option("FILE", options->file, "The image file (1 to 327679 bytes)")->required();
  }
  {
    auto options = std::make_shared<FlashOptions>();
    CLI::App &command = table.add(
        "pages", "Load web pages into the gateway: a LIST a:b:c or the FILEs",
        "Packs the pages (at most 32, names of at most 27 characters, together under\n"
        "63 KiB) into the page image and sends it, with the same progress as flash.\n"
        "LIST holds names in the current folder joined by ':'; FILEs may carry a folder,\n"
        "the same for all.\n"
        "Examples:\n  lanrpc pages 192.168.0.254 index.html:logo.gif\n"
        "  lanrpc pages 192.168.0.254 www/index.html www/logo.gif",
        [options] { pages(*options); });
    addConnectionOptions(command, options->connection);
    command.add_option("PAGES", options->pages, "LIST, or one or more FILEs")->required();
  }
}

}  // namespace cli
