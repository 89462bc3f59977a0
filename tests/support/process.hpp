// Child processes for tests: started in a chosen network namespace, killed
// with the test process if it dies, stopped for certain when dropped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

using namespace std::chrono_literals;

struct SpawnOptions {
    int netnsFd = -1;           // namespace to run in; -1: the caller's thread's
    bool captureStdout = false; // read it through Process::stdoutFd()
};

class Process {
public:
    Process() = default;
    ~Process();
    Process(Process &&other) noexcept;
    Process &operator=(Process &&other) noexcept;
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    int stdoutFd() const { return stdout_; }

    // Waits up to `timeout` for the process to end; its wait status if it did.
    std::optional<int> wait(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL after `grace`; the wait status (-1 if none).
    int stop(std::chrono::milliseconds grace = 2000ms);

private:
    friend Process spawn(const std::vector<std::string> &argv, const SpawnOptions &options);
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::optional<int> status_;
};

// Starts argv[0] (looked up on PATH if it has no slash). The child gets
// SIGKILL when the thread that started it ends, so a test that is killed
// leaves no process behind. Check started() on the result.
Process spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {});

// Runs a command to its end (killed after `timeout`); its exit code, or -1
// if it could not run, was killed or timed out. Output goes to `output`
// when given, else to the test's own stdout.
int runCommand(const std::vector<std::string> &argv, std::chrono::milliseconds timeout = 10s,
               int netnsFd = -1, std::string *output = nullptr);

} // namespace testsupport
