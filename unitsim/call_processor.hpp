// Turns one received call message into what the unit sends back: decodes
// the header, dispatches, and bends the reply as an injected fault says.
#pragma once

#include "dispatcher.hpp"
#include "faults.hpp"
#include "power_cut.hpp"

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
    // The power goes once this plan is carried out (cutPower).
    bool cutPowerAfter = false;
};

class CallProcessor {
public:
    CallProcessor(const Dispatcher &dispatcher, FaultTable &faults, PowerCuts &powerCuts)
        : dispatcher_(dispatcher), faults_(faults), powerCuts_(powerCuts)
    {
    }

    // A call whose power cut falls on its receipt does not return.
    ReplyPlan process(std::span<const uint8_t> message, ConnectionId connection, std::string_view channel);

private:
    ReplyPlan answer(const CallHeader &header, XdrReader &reader, std::string_view program, ConnectionId connection,
                     std::string_view channel);

    const Dispatcher &dispatcher_;
    FaultTable &faults_;
    PowerCuts &powerCuts_;
};

} // namespace unitsim
