// The unit's single-threaded event loop: poll() over watched descriptors plus
// one-shot timers. Everything the unit does runs from its callbacks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace unitsim {

using Clock = std::chrono::steady_clock;

class EventLoop {
public:
    using FdCallback = std::function<void(short revents)>;
    using TimerCallback = std::function<void()>;
    using TimerId = uint64_t;

    // Starts (or replaces) watching `fd` for `events`. A callback may watch,
    // unwatch or close descriptors, its own included.
    void watch(int fd, short events, FdCallback callback);
    void setEvents(int fd, short events);
    void unwatch(int fd);

    TimerId addTimer(Clock::time_point due, TimerCallback callback);
    void cancelTimer(TimerId id);

    // Runs until stop() is called from a callback.
    void run();
    void stop() { running_ = false; }

private:
    struct Watch {
        short events = 0;
        uint64_t generation = 0;
        FdCallback callback;
    };
    struct Timer {
        Clock::time_point due;
        TimerCallback callback;
    };

    int pollTimeoutMs() const;
    void runDueTimers();

    std::map<int, Watch> watches_;
    std::map<TimerId, Timer> timers_;
    uint64_t nextGeneration_ = 1;
    TimerId nextTimer_ = 1;
    bool running_ = false;
};

} // namespace unitsim
