// Device locks on the core program: device_lock and device_unlock.
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {

constexpr uint32_t kDeviceLock = 18;
constexpr uint32_t kDeviceUnlock = 19;

// The unit answers at once: a lock held by another link is reported as
// such whatever the caller would wait.
AcceptStat deviceLock(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0, flags = 0, lockTimeout = 0;
    if (!args.u32(lid) || !args.u32(flags) || !args.u32(lockTimeout))
        return AcceptStat::GarbageArgs;
    uint32_t error = kNoError;
    // Unlike access() in the device calls, a turned-down call is reported here before a lock held
    // by another link.
    const Link *link = state.links.find(lid);
    if (link == nullptr)
        error = kInvalidLinkId;
    else if (context.turnDownWith)
        error = *context.turnDownWith;
    else if (!state.locks.usable(*link, state.links))
        error = kDeviceLocked;
    else
        state.locks.take(*link);
    results.u32(error);
    return AcceptStat::Success;
}

// Only the link that state.locks names as holder of its device's lock may release it. Any other
// link, or one with no lock, gets kNoLockHeld.
AcceptStat deviceUnlock(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0;
    if (!args.u32(lid))
        return AcceptStat::GarbageArgs;
    uint32_t error = kNoError;
    const Link *link = state.links.find(lid);
    if (link == nullptr)
        error = kInvalidLinkId;
    else if (context.turnDownWith)
        error = *context.turnDownWith;
    else if (state.locks.holder(link->device, state.links) != lid)
        error = kNoLockHeld;
    else
        state.locks.release(*link);
    results.u32(error);
    return AcceptStat::Success;
}

} // namespace

void registerDeviceLock(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProcedure(kCore, kDeviceLock, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return deviceLock(state, c, a, r);
    });
    dispatcher.addProcedure(kCore, kDeviceUnlock, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return deviceUnlock(state, c, a, r);
    });
}

} // namespace unitsim::programs
