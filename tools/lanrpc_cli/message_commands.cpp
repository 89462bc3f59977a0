// The commands that send text to an instrument and read its replies: idn,
// write, read, query.
#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "command_table.hpp"
#include "connection.hpp"
#include "failure.hpp"
#include "lanrpc.h"
#include "output.hpp"

namespace cli {
namespace {

// The most one read call brings.
constexpr int32_t kReadChunk = 1076;
// The default for --max, so read and query stop after 65536 bytes when no limit is given.
constexpr int32_t kDefaultReadMax = 65536;
// Why a read ended (the device's reason bits).
constexpr int32_t kReasonTermChar = 0x02;
// receive stops as soon as a read reports either of these bits.
constexpr int32_t kReasonEnd = 0x04;

// One instance per subcommand: CLI11 fills its fields while parsing, and the action reads them
// afterwards.
struct MessageOptions {
  ConnectionOptions connection;
  std::string address;
  std::string text;
  bool noNewline = false;
  int32_t max = kDefaultReadMax;
  bool json = false;
};

// The ADDRESS option carries gpibAddressCheck, so text that reaches here was already accepted
// during parsing and the parse result is taken without testing it; idn tests for an empty address
// before it calls this.
GpibAddress addressOf(const std::string &text) { return *parseGpibAddress(text); }

// The text is taken by value so the line feed can be added without touching the caller's string.
// It goes out in one call with the END flag, and a short write becomes a Failure with kExitFailed,
// e.g. "took 3 of 6 bytes".
void send(Connection &connection, const Link &link, std::string text, bool addNewline) {
  if (addNewline) text += '\n';
  int32_t written = 0;
  check(lanrpc_write(connection.session(), link.id(), text.data(), static_cast<int32_t>(text.size()), LANRPC_FLAG_END,
                     &written),
        "cannot write to GPIB address " + link.address().text());
  if (written != static_cast<int32_t>(text.size()))
    throw Failure("the device at GPIB address " + link.address().text() + " took " + std::to_string(written) + " of " +
                      std::to_string(text.size()) + " bytes",
                  kExitFailed);
}

// Reads until the device ends its message (or sends `term`), or `max`
// bytes have come.
std::string receive(Connection &connection, const Link &link, int32_t max, std::optional<char> term = std::nullopt) {
  // Each call asks for room = min(1076, max - bytes so far): with max 2000 the first read asks for
  // 1076 and the second for 924, so the result never grows past max.
  std::string data;
  char chunk[kReadChunk];
  while (static_cast<int32_t>(data.size()) < max) {
    const int32_t room = std::min(kReadChunk, max - static_cast<int32_t>(data.size()));
    int32_t count = 0;
    int32_t reason = 0;
    // The termination-character flag is set only when term is given; otherwise the character
    // passed is '\0' and the device ignores it.
    check(lanrpc_read(connection.session(), link.id(), chunk, room, term ? LANRPC_FLAG_TERMCHRSET : 0,
                      term.value_or('\0'), &count, &reason),
          "cannot read from GPIB address " + link.address().text());
    data.append(chunk, static_cast<size_t>(count));
    // A read that brings nothing ends the loop as well, so a device that neither sends data nor
    // ends its message does not keep it spinning.
    if ((reason & (kReasonEnd | kReasonTermChar)) != 0 || count == 0) break;
  }
  return data;
}

// The reply loses one closing "\n" and then one "\r"; emit adds a line feed back to the plain form
// only.
void printReply(const MessageOptions &options, const std::string &reply) {
  const std::string text = withoutLineEnd(reply);
  emit(options.json, Json::Object{{"address", options.address}, {"reply", text}}, text + '\n');
}

void idn(const MessageOptions &options) {
  Connection connection(options.connection);
  // Without ADDRESS the gateway itself is asked, into a zero-filled buffer whose full size is
  // passed to the library.
  if (options.address.empty()) {
    char text[1100] = {};
    check(lanrpc_idn(connection.session(), text, sizeof text), "cannot read the identity of " + options.connection.host);
    emit(options.json, Json::Object{{"idn", text}}, text);
    return;
  }
  Link link(connection, addressOf(options.address));
  send(connection, link, "*IDN?", true);
  // The reply is capped at one chunk and stops at the first line feed, so only the first line of
  // an *IDN? answer is read.
  const std::string text = withoutLineEnd(receive(connection, link, kReadChunk, '\n'));
  emit(options.json, Json::Object{{"address", options.address}, {"idn", text}}, text);
}

void write(const MessageOptions &options) {
  Connection connection(options.connection);
  Link link(connection, addressOf(options.address));
  send(connection, link, options.text, !options.noNewline);
}

void read(const MessageOptions &options) {
  Connection connection(options.connection);
  Link link(connection, addressOf(options.address));
  // Sends nothing first: this reads whatever reply the instrument already holds.
  printReply(options, receive(connection, link, options.max));
}

void query(const MessageOptions &options) {
  Connection connection(options.connection);
  Link link(connection, addressOf(options.address));
  // The write and the read share one link, so the reply read is the one from this address.
  send(connection, link, options.text, !options.noNewline);
  printReply(options, receive(connection, link, options.max));
}

// Only idn passes false, because there an empty ADDRESS selects the gateway.
void addAddress(CLI::App &command, MessageOptions &options, bool required) {
  CLI::Option *address =
      command.add_option("ADDRESS", options.address, "GPIB address P or P,S of the instrument (0: the gateway itself)")
          ->check(gpibAddressCheck());
  if (required) address->required();
}

void addText(CLI::App &command, MessageOptions &options) {
  command.add_option("TEXT", options.text, "The message, sent with a line feed added and END")->required();
  command.add_flag("--no-newline", options.noNewline, "Send TEXT as it is, without the line feed");
}

// The range starts at 1, so receive's loop runs at least once, and it ends at the int32 maximum,
// which keeps receive's int32 arithmetic in range.
void addMax(CLI::App &command, MessageOptions &options) {
  command.add_option("--max", options.max, "Read at most N bytes (default 65536)")
      ->type_name("N")
      ->check(CLI::Range(1, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void addMessageCommands(CommandTable &table) {
  {
    // The shared_ptr is captured by the action, so the options object outlives this block while
    // CLI11 still holds references to its fields.
    auto options = std::make_shared<MessageOptions>();
    CLI::App &command = table.add(
        "idn", "Print the identity of the gateway, or of the instrument at ADDRESS",
        "Without ADDRESS, asks the gateway's configuration program for its identity string.\n"
        "With ADDRESS, sends *IDN? to that instrument and prints its answer.\n"
        "Examples:\n  lanrpc idn 192.168.0.254\n  lanrpc idn 192.168.0.254 5",
        [options] { idn(*options); });
    addConnectionOptions(command, options->connection);
    addAddress(command, *options, false);
    addJsonFlag(command, options->json);
  }
  {
    auto options = std::make_shared<MessageOptions>();
    CLI::App &command = table.add(
        "write", "Send TEXT to the instrument at ADDRESS",
        "Sends TEXT with a line feed and the END indicator; prints nothing.\n"
        "Example:\n  lanrpc write 192.168.0.254 5 '*RST'",
        [options] { write(*options); });
    addConnectionOptions(command, options->connection);
    addAddress(command, *options, true);
    addText(command, *options);
  }
  {
    auto options = std::make_shared<MessageOptions>();
    CLI::App &command = table.add(
        "read", "Read a reply from the instrument at ADDRESS",
        "Reads until the instrument ends its message (END) or N bytes have come, and prints\n"
        "it without its closing line feed.\n"
        "Example:\n  lanrpc read 192.168.0.254 5 --max 100",
        [options] { read(*options); });
    addConnectionOptions(command, options->connection);
    addAddress(command, *options, true);
    addMax(command, *options);
    addJsonFlag(command, options->json);
  }
  {
    auto options = std::make_shared<MessageOptions>();
    CLI::App &command = table.add(
        "query", "Send TEXT to the instrument at ADDRESS and print its reply",
        "A write followed by a read on the same link.\n"
        "Example:\n  lanrpc query 192.168.0.254 5 'MEAS:VOLT?'",
        [options] { query(*options); });
    addConnectionOptions(command, options->connection);
    addAddress(command, *options, true);
    addText(command, *options);
    addMax(command, *options);
    addJsonFlag(command, options->json);
  }
}

}  // namespace cli
