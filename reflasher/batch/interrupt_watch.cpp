/*
 * Turns SIGINT and SIGTERM into a call of the stored callback on the event loop's thread. The
 * handler writes the signal number as one byte into a non-blocking pipe, and a QSocketNotifier on
 * the pipe's read end reads the byte back and calls onSignal_.
 */
#include "batch/interrupt_watch.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

extern "C" void writeSignal(int number)
{
    const unsigned char byte = static_cast<unsigned char>(number);
    // write is async-signal-safe; when the pipe is full the byte is dropped instead of blocking
    // the handler.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

InterruptWatch::InterruptWatch(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    // Without a pipe, neither the notifier nor the handlers are installed, and watching() reports
    // false.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            onSignal_(byte);
    });
    struct sigaction action = {};
    action.sa_handler = writeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

InterruptWatch::~InterruptWatch()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    delete notifier_;
    for (int &end : signalPipe) {
        if (end != -1)
            ::close(end);
        end = -1;
    }
}
