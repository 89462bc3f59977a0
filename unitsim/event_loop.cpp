/*
 * Runs a poll() loop over watched descriptors and one-shot timers, held in two maps that callbacks
 * read and change while the loop runs. Each round rebuilds the pollfd list from the watches, waits
 * no longer than the nearest timer, runs descriptor callbacks and then due timers. Each watch gets
 * a generation number, so a round can skip a descriptor that was replaced between the poll and its
 * callback.
 */
#include "event_loop.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace unitsim {

void EventLoop::watch(int fd, short events, FdCallback callback)
{
    watches_[fd] = Watch{events, nextGeneration_++, std::move(callback)};
}

void EventLoop::setEvents(int fd, short events)
{
    if (auto it = watches_.find(fd); it != watches_.end())
        it->second.events = events;
}

void EventLoop::unwatch(int fd) { watches_.erase(fd); }

EventLoop::TimerId EventLoop::addTimer(Clock::time_point due, TimerCallback callback)
{
    const TimerId id = nextTimer_++;
    timers_.emplace(id, Timer{due, std::move(callback)});
    return id;
}

void EventLoop::cancelTimer(TimerId id) { timers_.erase(id); }

int EventLoop::pollTimeoutMs() const
{
    if (timers_.empty())
        return -1;
    Clock::time_point first = Clock::time_point::max();
    for (const auto &[id, timer] : timers_)
        first = std::min(first, timer.due);
    // Rounds up, so a timer 1500.2 ms away gives 1501 instead of waking early and spinning;
    // overdue timers give 0, and waits are capped at 60 s.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60'000));
}

void EventLoop::runDueTimers()
{
    const auto now = Clock::now();
    // Due ids are gathered first because the callbacks run below may add or cancel timers, which
    // would disturb the map while it is being iterated.
    std::vector<TimerId> due;
    for (const auto &[id, timer] : timers_)
        if (timer.due <= now)
            due.push_back(id);
    for (TimerId id : due) {
        auto it = timers_.find(id);
        if (it == timers_.end())
            continue; // cancelled by an earlier timer
        // The callback is moved out and its entry erased before it runs, so it can add timers or
        // cancel any id, its own included, without touching a running entry.
        TimerCallback callback = std::move(it->second.callback);
        timers_.erase(it);
        callback();
    }
}

void EventLoop::run()
{
    running_ = true;
    std::vector<pollfd> fds;
    std::vector<uint64_t> generations;
    while (running_) {
        fds.clear();
        generations.clear();
        for (const auto &[fd, w] : watches_) {
            fds.push_back(pollfd{fd, w.events, 0});
            generations.push_back(w.generation);
        }
        const int ready = ::poll(fds.data(), fds.size(), pollTimeoutMs());
        // EINTR only starts another round; any other poll failure ends run() with running_ still
        // true.
        if (ready < 0 && errno != EINTR)
            return;
        // ready > 0 skips the scan after a timeout or interruption; checking running_ stops the
        // scan as soon as a callback calls stop().
        for (size_t i = 0; ready > 0 && i < fds.size() && running_; ++i) {
            if (fds[i].revents == 0)
                continue;
            // Skip descriptors unwatched, or closed and reused, since the poll.
            auto it = watches_.find(fds[i].fd);
            if (it == watches_.end() || it->second.generation != generations[i])
                continue;
            FdCallback callback = it->second.callback; // may unwatch itself
            callback(fds[i].revents);
        }
        // Timers run after the descriptor callbacks of the same round, and not at all once stop()
        // has been called.
        if (running_)
            runDueTimers();
    }
}

} // namespace unitsim
