// Routes each call to the handler of its (program, procedure). Program files
// register their procedures here; nothing else knows which programs exist.
#pragma once

#include "wire/rpc_message.hpp"
#include "wire/xdr.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace unitsim {

using ConnectionId = uint64_t; // 0 for datagrams

struct CallContext {
    const CallHeader &header;
    ConnectionId connection;
    std::string_view channel;
    // Set when the call is to be turned down with this status: the handler
    // changes nothing and reports what the unit holds.
    std::optional<uint32_t> turnDownWith = std::nullopt;
};

// Decodes the arguments from the start of `args` (anything after them is
// ignored) and appends the results to `results`.
using ProcedureHandler = std::function<AcceptStat(const CallContext &, XdrReader &args, XdrWriter &results)>;
using ConnectionClosedHook = std::function<void(ConnectionId)>;

class Dispatcher {
public:
    // A program answers its NULL procedure (0) from the moment it is added.
    void addProgram(uint32_t number, uint32_t version, std::string name);
    void addProcedure(uint32_t program, uint32_t procedure, ProcedureHandler handler);
    void onConnectionClosed(ConnectionClosedHook hook) { closedHooks_.push_back(std::move(hook)); }

    // The name faults use for the program; empty for a program not served.
    std::string_view programName(uint32_t number) const;

    AcceptStat dispatch(const CallContext &context, XdrReader &args, XdrWriter &results) const;
    void connectionClosed(ConnectionId connection) const;

private:
    struct Program {
        uint32_t version = 0;
        std::string name;
        std::map<uint32_t, ProcedureHandler> procedures;
    };
    std::map<uint32_t, Program> programs_;
    std::vector<ConnectionClosedHook> closedHooks_;
};

} // namespace unitsim
