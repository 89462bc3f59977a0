// The core program: links to the interface and to the devices behind it.
#include "programs/device_names.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {

constexpr uint32_t kCreateLink = 10;
constexpr uint32_t kDestroyLink = 23;
constexpr uint32_t kMaxRecvSize = 1024;
constexpr size_t kMaxDeviceName = 255;

// Answers, in this order: an error, a link id, the abort port and the largest read size.
AcceptStat createLink(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    int32_t clientId = 0;
    uint32_t lockDevice = 0;
    uint32_t lockTimeout = 0;
    std::string device;
    if (!args.i32(clientId) || !args.u32(lockDevice) || !args.u32(lockTimeout) ||
        !args.string(device, kMaxDeviceName))
        return AcceptStat::GarbageArgs;
    // Starts as not accessible, so a turned-down call or a refused name reports this error with
    // link id 0, not the turn-down status.
    uint32_t error = kDeviceNotAccessible;
    uint32_t lid = 0;
    if (!context.turnDownWith && deviceNameAccepted(device, state.text.interfaceName)) {
        // The link keeps the calling connection, so closing that connection can drop it.
        lid = state.links.create(device, context.connection);
        error = kNoError;
    }
    results.u32(error);
    results.u32(lid);
    results.u32(state.abortPort);
    results.u32(kMaxRecvSize);
    return AcceptStat::Success;
}

AcceptStat destroyLink(UnitState &state, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0;
    if (!args.u32(lid))
        return AcceptStat::GarbageArgs;
    // Not subject to turnDownWith: an existing link is always destroyed.
    results.u32(state.links.destroy(lid) ? kNoError : kInvalidLinkId);
    return AcceptStat::Success;
}

} // namespace

void registerCore(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProgram(kCore, kVersion1, "core");
    dispatcher.addProcedure(kCore, kCreateLink, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return createLink(state, c, a, r);
    });
    dispatcher.addProcedure(kCore, kDestroyLink, [&state](const CallContext &, XdrReader &a, XdrWriter &r) {
        return destroyLink(state, a, r);
    });
    // Links of a closed connection go away without a destroy_link call.
    dispatcher.onConnectionClosed([&state](ConnectionId connection) { state.links.dropConnection(connection); });
}

} // namespace unitsim::programs
