// The abort program: device_abort on a link of the core program.
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {
constexpr uint32_t kDeviceAbort = 1;
} // namespace

void registerAbort(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProgram(kAbort, kVersion1, "abort");
    dispatcher.addProcedure(kAbort, kDeviceAbort, [&state](const CallContext &, XdrReader &args, XdrWriter &results) {
        uint32_t lid = 0;
        if (!args.u32(lid))
            return AcceptStat::GarbageArgs;
        results.u32(state.links.find(lid) != nullptr ? kNoError : kInvalidLinkId);
        return AcceptStat::Success;
    });
}

} // namespace unitsim::programs
