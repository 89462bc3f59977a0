// One accepted TCP connection: reassembles call records, logs them, hands
// them to the call processor and writes the replies out, pacing fragments
// that must go out in separate writes. A connection told to stop reading
// leaves what the peer sends in the socket and waits for the peer to go.
#pragma once

#include "call_log.hpp"
#include "call_processor.hpp"
#include "event_loop.hpp"
#include "wire/record.hpp"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace unitsim {

class TcpConnection {
public:
    // `wake` is called (from a timer) when paced output becomes due; the
    // owner answers it with onTimer().
    TcpConnection(ConnectionId id, int fd, std::string channel, EventLoop &loop, CallProcessor &processor,
                  CallLog &log, std::function<void()> wake);
    ~TcpConnection();
    TcpConnection(const TcpConnection &) = delete;
    TcpConnection &operator=(const TcpConnection &) = delete;

    void onEvents(short revents);
    void onTimer();
    bool closed() const { return fd_ < 0; }
    ConnectionId id() const { return id_; }

private:
    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t sent = 0;
        Clock::time_point notBefore;
        bool closeAfter = false;
    };

    void readAvailable();
    void handle(const Record &record);
    void carryOut(const ReplyPlan &plan);
    // Hands everything queued to the socket at once, pacing aside, waiting
    // (bounded) while the socket is full: the power is about to go.
    void sendNow();
    void enqueue(std::vector<uint8_t> bytes, Clock::time_point notBefore, bool closeAfter);
    void flush();
    void updateInterest();
    void closeNow();

    ConnectionId id_;
    int fd_;
    std::string channel_;
    EventLoop &loop_;
    CallProcessor &processor_;
    CallLog &log_;
    std::function<void()> wake_;
    RecordAssembler assembler_;
    std::deque<Chunk> out_;
    std::optional<EventLoop::TimerId> timer_;
    bool closing_ = false; // read no more, close once the output is out
    bool stopped_ = false; // read no more, close only when the peer goes
};

} // namespace unitsim
