/*
 * Runs the unitsim program as a child of the test and reads back what it logged. The constructor
 * creates a log file, starts the program with --log pointing at it and stdout captured, and waits
 * for a "ready" line before setting ready_. received re-reads the whole log on every call, so
 * later calls also see records written since. The destructor stops the child and fails the test
 * unless it exited with status 0 or kill was used.
 */
#include "sim_unit.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace testsupport {

namespace {

constexpr auto kReadyTimeout = 5s;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A line is the channel, one space, then two lowercase hex digits per byte: "core 0a1b" gives
// channel core and bytes 0x0a 0x1b. An odd digit count or any other character rejects the line.
bool parseLine(const std::string &line, ReceivedRecord &out)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || (line.size() - space - 1) % 2 != 0)
        return false;
    out.channel = line.substr(0, space);
    out.bytes.clear();
    for (size_t i = space + 1; i + 1 < line.size(); i += 2) {
        const int high = hexDigit(line[i]);
        const int low = hexDigit(line[i + 1]);
        if (high < 0 || low < 0)
            return false;
        out.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

// Reads the unit's stdout until it says "ready", it ends, or time runs out.
bool awaitReady(int fd, std::string &seen)
{
    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    // Output accumulates in seen, so a "ready\n" split across reads is still found and can be
    // shown on failure.
    while (seen.find("ready\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        seen.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

uint32_t wordAt(std::span<const uint8_t> bytes, size_t offset)
{
    // offset is compared first so that size - offset cannot wrap. With 6 bytes, offset 3 leaves 3
    // and fails.
    if (offset > bytes.size() || bytes.size() - offset < 4) {
        ADD_FAILURE() << "no word at offset " << offset << " of " << bytes.size() << " bytes";
        return 0;
    }
    return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
           (uint32_t{bytes[offset + 2]} << 8) | uint32_t{bytes[offset + 3]};
}

SimUnit::SimUnit(std::vector<std::string> args, const Netns *ns)
{
    char pattern[] = "/tmp/unitsim-log-XXXXXX";
    // The file only has to exist; it is closed at once and the child opens it by path.
    const int fd = ::mkstemp(pattern);
    if (fd < 0) {
        error_ = "cannot make a log file";
        ADD_FAILURE() << error_;
        return;
    }
    ::close(fd);
    logPath_ = pattern;

    std::vector<std::string> argv{UNITSIM_PATH, "--log", logPath_};
    argv.insert(argv.end(), args.begin(), args.end());
    process_ = spawn(argv, SpawnOptions{ns ? ns->fd() : -1, true});
    if (!process_.started()) {
        error_ = "cannot start " UNITSIM_PATH;
        ADD_FAILURE() << error_;
        return;
    }
    std::string seen;
    if (!awaitReady(process_.stdoutFd(), seen)) {
        const std::optional<int> status = process_.wait(100ms);
        error_ = "unitsim did not become ready within 5 s" +
                 (status ? " (it ended with wait status " + std::to_string(*status) + ")" : std::string{}) +
                 "; it printed: '" + seen + "'";
        ADD_FAILURE() << error_;
        return;
    }
    ready_ = true;
}

SimUnit::~SimUnit()
{
    // A unit that crashed, or that a sanitizer stopped, fails the test here
    // even if no call noticed.
    const bool wasRunning = ready_ && !process_.wait(0ms);
    const int status = process_.stop();
    // killed_ exempts a deliberate kill. A unit that never became ready was already reported.
    if (ready_ && !killed_ && (!WIFEXITED(status) || WEXITSTATUS(status) != 0))
        ADD_FAILURE() << "unitsim " << (wasRunning ? "did not stop cleanly" : "ended early")
                      << ": wait status " << status;
    if (!logPath_.empty())
        ::unlink(logPath_.c_str());
}

int SimUnit::kill()
{
    killed_ = true;
    // Only a child not yet reaped is signalled.
    if (process_.started() && !process_.wait(0ms))
        ::kill(process_.pid(), SIGKILL);
    return process_.wait(5s).value_or(-1);
}

std::vector<ReceivedRecord> SimUnit::received() const
{
    std::vector<ReceivedRecord> records;
    std::ifstream in(logPath_);
    std::string line;
    while (std::getline(in, line)) {
        ReceivedRecord record;
        if (parseLine(line, record))
            records.push_back(std::move(record));
        else
            ADD_FAILURE() << "unreadable log line: " << line;
    }
    return records;
}

std::vector<ReceivedRecord> SimUnit::received(std::string_view channel) const
{
    std::vector<ReceivedRecord> records;
    for (auto &record : received())
        if (record.channel == channel)
            records.push_back(std::move(record));
    return records;
}

bool SimUnit::waitReceived(size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Counts records of every channel, polling every 10 ms. The count is checked before the
    // deadline, so a record logged just in time still succeeds.
    while (received().size() < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

} // namespace testsupport
