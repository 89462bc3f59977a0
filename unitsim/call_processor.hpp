// Turns one received call message into what the unit sends back: decodes
// the header, dispatches, and bends the reply as an injected fault says.
#pragma once

#include "dispatcher.hpp"
#include "faults.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace unitsim {

struct ReplyPlan {
    enum class Action {
        Send,          // send `message`, in `fragments` fragments, `copies` times
        Silent,        // send nothing
        Close,         // close the connection without answering
        MarkThenClose, // send the record mark of `message`, then close
        StopReading,   // send nothing, read nothing more from the connection
    };
    Action action = Action::Silent;
    std::vector<uint8_t> message; // the reply message, without record marks
    size_t fragments = 1;
    size_t copies = 1;
};

class CallProcessor {
public:
    CallProcessor(const Dispatcher &dispatcher, FaultTable &faults) : dispatcher_(dispatcher), faults_(faults) {}

    ReplyPlan process(std::span<const uint8_t> message, ConnectionId connection, std::string_view channel);

private:
    const Dispatcher &dispatcher_;
    FaultTable &faults_;
};

} // namespace unitsim
