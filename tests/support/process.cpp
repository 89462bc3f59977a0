/*
 * Runs child programs for tests. spawn forks and execs a program, optionally with a stdout pipe
 * and inside a given namespace. Process owns the pid and the pipe and reaps the child. runCommand
 * joins the two to run a command to its end under one deadline. A Process reaps only once: wait
 * stores the raw status in status_, and later wait or stop calls return that status without using
 * the pid again. Destroying a live Process, or move-assigning over one, stops it first.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <thread>
#include <utility>

namespace testsupport {

Process::~Process()
{
    if (pid_ > 0)
        stop();
    if (stdout_ >= 0)
        ::close(stdout_);
}

// The moved-from object is left with pid -1 and no pipe, so its destructor does nothing.
Process::Process(Process &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), stdout_(std::exchange(other.stdout_, -1)),
      status_(std::exchange(other.status_, std::nullopt))
{
}

Process &Process::operator=(Process &&other) noexcept
{
    if (this != &other) {
        // Stops and closes whatever this object held before it takes over other's child.
        this->~Process();
        pid_ = std::exchange(other.pid_, -1);
        stdout_ = std::exchange(other.stdout_, -1);
        status_ = std::exchange(other.status_, std::nullopt);
    }
    return *this;
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout)
{
    // Returns the cached status, or nullopt for a Process that never started.
    if (status_ || pid_ <= 0)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        // EINTR retries. Any other waitpid error ends waiting with status -1.
        if (done == pid_ || (done < 0 && errno != EINTR)) {
            status_ = done == pid_ ? status : -1; // from now on never signalled
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        // Polls every 5 ms. A zero timeout makes exactly one check.
        std::this_thread::sleep_for(5ms);
    }
}

int Process::stop(std::chrono::milliseconds grace)
{
    // Sends SIGTERM and waits up to grace. If the child is still running, sends SIGKILL and waits
    // up to 5 s more.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGTERM);
        if (!wait(grace)) {
            ::kill(pid_, SIGKILL);
            wait(5s);
        }
    }
    // -1 if the child was never reaped.
    return status_.value_or(-1);
}

Process spawn(const std::vector<std::string> &argv, const SpawnOptions &options)
{
    Process process;
    if (argv.empty())
        return process;
    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<char *> args;
    for (const auto &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    int pipeFds[2] = {-1, -1};
    // Both pipe ends are close-on-exec. The dup2 copy onto stdout does not carry that flag, so
    // only stdout survives exec.
    if (options.captureStdout && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return process;
    // Taken before fork, so the child can tell whether the parent died before prctl took effect.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        // Exit code 126 marks a failed setns and 127 a failed exec, apart from the program's own
        // codes.
        if (options.netnsFd >= 0 && ::setns(options.netnsFd, CLONE_NEWNET) != 0)
            ::_exit(126);
        if (pipeFds[1] >= 0)
            ::dup2(pipeFds[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        // Sockets the test holds must not live on in the child.
        ::close_range(3, ~0U, 0);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    // The parent closes the write end so that reads see end-of-file once the child exits.
    if (pipeFds[1] >= 0)
        ::close(pipeFds[1]);
    // fork failed, so the read end is closed and an unstarted Process is returned.
    if (pid < 0) {
        if (pipeFds[0] >= 0)
            ::close(pipeFds[0]);
        return process;
    }
    process.pid_ = pid;
    process.stdout_ = pipeFds[0];
    return process;
}

int runCommand(const std::vector<std::string> &argv, std::chrono::milliseconds timeout, int netnsFd,
               std::string *output)
{
    Process process = spawn(argv, SpawnOptions{netnsFd, output != nullptr});
    if (!process.started())
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (output) {
        // Read until the child closes its end, within the deadline.
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd pfd{process.stdoutFd(), POLLIN, 0};
            // A timeout, a poll error or no time left stops reading. The remaining time is
            // recomputed on each pass.
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::read(process.stdoutFd(), buffer, sizeof buffer);
            // 0 means the child closed its stdout.
            if (n <= 0)
                break;
            output->append(buffer, static_cast<size_t>(n));
        }
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The clamp keeps the remaining time from going negative once reading has used up the
    // deadline.
    const std::optional<int> status = process.wait(std::max(left, 0ms));
    if (!status) {
        // With zero grace, SIGKILL follows SIGTERM unless the one check finds the child already
        // gone.
        process.stop(0ms);
        return -1;
    }
    // A child killed by a signal counts as -1, the same as a timeout.
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

} // namespace testsupport
