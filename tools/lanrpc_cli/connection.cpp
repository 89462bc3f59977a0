/*
 * Opens the library's session to one gateway and links to GPIB addresses, releasing both in
 * destructors. Connection's constructor throws a Failure if lanrpc_open fails, and its destructor
 * closes the session. Link links over a Connection and unlinks on destruction, so a Link must end
 * before its Connection; the callers ensure this by declaring it afterwards in the same scope. The
 * file also adds the command-line options that every host command shares.
 */
#include "connection.hpp"

#include <cstdio>
#include <limits>

#include "failure.hpp"

namespace cli {
namespace {

// Each trace line from the library goes to stderr with a "trace: " prefix; the context pointer is
// not used.
void LANRPC_CALL printTraceLine(void *, const char *line) { std::fprintf(stderr, "trace: %s\n", line); }

}  // namespace

void addConnectionOptions(CLI::App &command, ConnectionOptions &options, const std::string &timeoutNames) {
  command.add_option("HOST", options.host, "The gateway: an IPv4 address or a host name")->required();
  command
      .add_option(timeoutNames, options.timeoutMs,
                  "How long to wait for the gateway, in milliseconds: to connect, and for each reply "
                  "(default: 5000 to connect, 30000 for a reply)")
      ->type_name("MS")
      ->check(CLI::Range(1, std::numeric_limits<int32_t>::max()));
  command.add_option("--interface", options.interfaceName,
                     "Reach the gateway through this network interface only (e.g. eth1)")
      ->type_name("IF");
  addTraceFlag(command, options.trace);
}

void addTraceFlag(CLI::App &command, bool &trace) {
  command.add_flag("--trace", trace, "Print the library's trace on stderr: one line per exchange with the gateway");
}

void traceToStderr(lanrpc_session *session) { lanrpc_set_trace(session, printTraceLine, nullptr); }

Connection::Connection(const ConnectionOptions &options) : host_(options.host) {
  lanrpc_options settings{};
  // The options struct is zero-initialised and carries its own size for the library.
  settings.size = sizeof settings;
  // One time-out value serves both the connect and the reply wait, so a timeoutMs of 0 is passed
  // to both as is.
  settings.reply_timeout_ms = options.timeoutMs;
  settings.connect_timeout_ms = options.timeoutMs;
  // An empty interface name is passed as null; the pointer stays valid because options outlives
  // the call.
  settings.bind_interface = options.interfaceName.empty() ? nullptr : options.interfaceName.c_str();
  check(lanrpc_open(options.host.c_str(), &settings, &session_), "cannot open a session to " + options.host);
  if (options.trace) traceToStderr(session_);
}

Connection::~Connection() { lanrpc_close(session_); }

Link::Link(Connection &connection, const GpibAddress &address) : connection_(connection), address_(address) {
  // The third argument to lanrpc_link is always 0 here.
  check(lanrpc_link(connection.session(), address.primary, address.secondary, 0, &id_),
        "cannot link to GPIB address " + address.text() + " on " + connection.host());
}

Link::~Link() { lanrpc_unlink(connection_.session(), id_); }

}  // namespace cli
