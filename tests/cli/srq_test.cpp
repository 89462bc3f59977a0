// srq against a unit that raises a service request when they are enabled
// (and at SIGUSR1): a line per request, exit 0 after --count of them, 3
// when --timeout runs out first.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <optional>

#include "cli_runner.hpp"
#include "netns.hpp"
#include "process.hpp"
#include "sim_unit.hpp"

namespace {

using namespace clitest;
using testsupport::NetnsSandbox;
using testsupport::SimUnit;

constexpr char kHost[] = "127.0.0.1";

class Srq : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(net_.ok()) << net_.error();
    ASSERT_TRUE(unit_.ready()) << unit_.error();
  }
  NetnsSandbox net_;
  SimUnit unit_{{"--srq-on-enable"}};
};

TEST_F(Srq, EndsAfterCountRequestsOrWithStatus3WhenTheWaitRunsOut) {
  struct Case {
    const char *count;
    const char *timeout;
    int status;
    const char *out;
    const char *err;
  };
  const Case cases[] = {
      {"1", "5", 0, "srq 1 from 0, status byte 0\n", ""},
      {"2", "0.5", 3, "srq 1 from 0, status byte 0\n",
       "lanrpc: srq: 1 of 2 service requests came within 0.5 s\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("--count ") + c.count);
    const CliRun run = runCli({"srq", kHost, "0", "--count", c.count, "--timeout", c.timeout});
    EXPECT_EQ(run.status, c.status) << run.shown();
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// The next line of `fd`, waiting up to `timeout` for it; empty if none came.
std::string nextLine(int fd, std::string &pending, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (pending.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return {};
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return {};
    pending.append(buffer, static_cast<size_t>(n));
  }
  const size_t end = pending.find('\n');
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return line;
}

TEST_F(Srq, EachRequestIsPrintedAsItComes) {
  // The unit's SIGUSR1 raises a request on every link that enabled them;
  // each is sent only once the line of the one before has been printed.
  testsupport::Process srq = testsupport::spawn(
      {LANRPC_CLI_PATH, "srq", kHost, "0", "--count", "3", "--timeout", "10"}, {.captureStdout = true});
  ASSERT_TRUE(srq.started());
  std::string pending;
  for (int n = 1; n <= 3; ++n) {
    EXPECT_EQ(nextLine(srq.stdoutFd(), pending, 5s), "srq " + std::to_string(n) + " from 0, status byte 0");
    if (n < 3) ::kill(unit_.pid(), SIGUSR1);
  }
  const std::optional<int> status = srq.wait(5s);
  ASSERT_TRUE(status.has_value()) << "still waiting after its third request";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

}  // namespace
