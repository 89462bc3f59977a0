// A session to one gateway for the length of a command, and links to
// instruments behind it; both give their resources back when they go.
// What the host commands share on the command line: HOST, the reply
// time-out, the interface to bind to, and the trace.
#pragma once

#include <cstdint>
#include <string>

#include <CLI/CLI.hpp>

#include "gpib_address.hpp"
#include "lanrpc.h"

namespace cli {

struct ConnectionOptions {
  std::string host;
  int32_t timeoutMs = 0;  // 0: the library's defaults
  std::string interfaceName;
  bool trace = false;
};

// Adds HOST (the first positional argument), the time-out under
// `timeoutNames`, --interface and --trace.
void addConnectionOptions(CLI::App &command, ConnectionOptions &options,
                          const std::string &timeoutNames = "--timeout,--reply-timeout");
// Adds --trace alone (commands without a host).
void addTraceFlag(CLI::App &command, bool &trace);
// Sends the library's trace lines of `session` (null: the default
// session) to stderr.
void traceToStderr(lanrpc_session *session);

class Connection {
 public:
  explicit Connection(const ConnectionOptions &options);
  ~Connection();
  Connection(const Connection &) = delete;
  Connection &operator=(const Connection &) = delete;

  lanrpc_session *session() const { return session_; }
  const std::string &host() const { return host_; }

 private:
  lanrpc_session *session_ = nullptr;
  std::string host_;
};

class Link {
 public:
  Link(Connection &connection, const GpibAddress &address);
  ~Link();
  Link(const Link &) = delete;
  Link &operator=(const Link &) = delete;

  int32_t id() const { return id_; }
  const GpibAddress &address() const { return address_; }

 private:
  Connection &connection_;
  GpibAddress address_;
  int32_t id_ = -1;
};

}  // namespace cli
