// Ctrl-C and a request to terminate (SIGINT, SIGTERM), turned into a call on
// the program's own thread: the handler only writes the signal's number
// into a pipe, which the event loop watches. The program's waits process
// events, so the call comes at the latest when the library call under way
// returns (each is bounded by its reply time-out).
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

class InterruptWatch : public QObject {
public:
    // `onSignal` runs with the signal's number; it should end the program.
    explicit InterruptWatch(std::function<void(int)> onSignal);
    ~InterruptWatch() override;
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;

    bool watching() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> onSignal_;
    QSocketNotifier *notifier_ = nullptr;
};
