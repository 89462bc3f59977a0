// The core program's service-request procedures: setting up and tearing
// down the interrupt channel, and enabling service requests per link.
#include "interrupt_channels.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

#include <arpa/inet.h>

namespace unitsim::programs {

namespace {

constexpr uint32_t kEnableSrq = 20;
constexpr uint32_t kCreateIntrChan = 25;
constexpr uint32_t kDestroyIntrChan = 26;
constexpr uint32_t kFamilyTcp = 0;
constexpr size_t kMaxHandle = 40;

// Opens a channel only for the TCP family, the interrupt program at version 1 and a port that fits
// 16 bits. Any other request answers operation not supported without touching channels.
AcceptStat createIntrChan(InterruptChannels &channels, const CallContext &context, XdrReader &args,
                          XdrWriter &results)
{
    uint32_t hostAddr = 0, hostPort = 0, progNum = 0, progVers = 0, progFamily = 0;
    if (!args.u32(hostAddr) || !args.u32(hostPort) || !args.u32(progNum) || !args.u32(progVers) ||
        !args.u32(progFamily))
        return AcceptStat::GarbageArgs;
    uint32_t error = kOperationNotSupported;
    if (progFamily == kFamilyTcp && progNum == kInterrupt && progVers == kVersion1 && hostPort <= 0xFFFF)
        error = channels.create(context.connection, htonl(hostAddr), static_cast<uint16_t>(hostPort));
    results.u32(error);
    return AcceptStat::Success;
}

// Checks only that the link exists; neither turnDownWith nor locks are consulted. The handle, at
// most 40 bytes, is handed to channels with the on/off choice.
AcceptStat enableSrq(UnitState &state, InterruptChannels &channels, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0, enable = 0;
    std::string handle;
    if (!args.u32(lid) || !args.u32(enable) || !args.string(handle, kMaxHandle))
        return AcceptStat::GarbageArgs;
    if (state.links.find(lid) == nullptr) {
        results.u32(kInvalidLinkId);
        return AcceptStat::Success;
    }
    channels.enable(lid, enable != 0, std::move(handle));
    results.u32(kNoError);
    return AcceptStat::Success;
}

} // namespace

void registerInterrupt(Dispatcher &dispatcher, UnitState &state, InterruptChannels &channels)
{
    dispatcher.addProcedure(kCore, kCreateIntrChan,
                            [&channels](const CallContext &c, XdrReader &a, XdrWriter &r) {
                                return createIntrChan(channels, c, a, r);
                            });
    dispatcher.addProcedure(kCore, kDestroyIntrChan, [&channels](const CallContext &c, XdrReader &, XdrWriter &r) {
        // Destroys the caller connection's channel and answers whatever destroy returns.
        r.u32(channels.destroy(c.connection));
        return AcceptStat::Success;
    });
    dispatcher.addProcedure(kCore, kEnableSrq, [&state, &channels](const CallContext &, XdrReader &a, XdrWriter &r) {
        return enableSrq(state, channels, a, r);
    });
    // A closed connection is reported to channels, which can then drop its channel.
    dispatcher.onConnectionClosed([&channels](ConnectionId connection) { channels.connectionClosed(connection); });
}

} // namespace unitsim::programs
