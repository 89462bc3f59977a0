/*
 * Turns SIGUSR1 and SIGUSR2 into events of the loop through a signalfd. The signals must be
 * blocked first so that they wait for the descriptor instead of taking their default action, which
 * ends the process.
 */
#include "service_signals.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace unitsim {

bool watchServiceSignals(EventLoop &loop, InterruptChannels &channels)
{
    sigset_t controls;
    sigemptyset(&controls);
    sigaddset(&controls, SIGUSR1);
    sigaddset(&controls, SIGUSR2);
    sigprocmask(SIG_BLOCK, &controls, nullptr);
    const int fd = signalfd(-1, &controls, SFD_CLOEXEC | SFD_NONBLOCK);
    if (fd < 0)
        return false;
    // The descriptor lives as long as the process.
    loop.watch(fd, POLLIN, [fd, &channels](short) {
        signalfd_siginfo info{};
        // Each read yields one pending signal; the loop drains them all until the non-blocking
        // read comes up short.
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
            if (info.ssi_signo == SIGUSR1)
                channels.raiseAll();
            else if (info.ssi_signo == SIGUSR2)
                channels.closeAll();
        }
    });
    return true;
}

} // namespace unitsim
