// The lanrpc command as the tests run it: a child process in the calling
// thread's network namespace (or a given one), its exit status, stdout and
// stderr apart.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "netns.hpp"

namespace clitest {

using namespace std::chrono_literals;

struct CliRun {
  int status = -1;  // -1: it did not end by itself within the time given
  std::string out;
  std::string err;
  std::chrono::milliseconds took{0};

  // stdout and stderr, for failure messages.
  std::string shown() const;
};

// Runs `lanrpc ARGS...`.
CliRun runCli(const std::vector<std::string> &args, std::chrono::milliseconds timeout = 20s,
              const testsupport::Netns *ns = nullptr);

// The lines of a text, without their line feeds.
std::vector<std::string> lines(const std::string &text);

// Whether `json` is one JSON document for which the jq expression
// `condition` is true (jq -e); `why` gets jq's word when it is not.
bool jsonHolds(const std::string &json, const std::string &condition, std::string *why);

}  // namespace clitest
