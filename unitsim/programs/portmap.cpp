// The portmapper, version 2: GETPORT tells the port of a registered program.
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {
constexpr uint32_t kGetPort = 3;
} // namespace

void registerPortmap(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProgram(kPortmap, kPortmapVersion, "portmap");
    // All four words must decode; the port word is read but not matched.
    dispatcher.addProcedure(kPortmap, kGetPort, [&state](const CallContext &, XdrReader &args, XdrWriter &results) {
        uint32_t program = 0;
        uint32_t version = 0;
        uint32_t protocol = 0;
        uint32_t port = 0;
        if (!args.u32(program) || !args.u32(version) || !args.u32(protocol) || !args.u32(port))
            return AcceptStat::GarbageArgs;
        uint32_t found = 0;
        // The loop does not stop at the first match, so the last matching registration wins. With
        // no match the answer is 0.
        for (const Registration &r : state.registrations)
            if (r.program == program && r.version == version && r.protocol == protocol)
                found = r.port;
        results.u32(found);
        return AcceptStat::Success;
    });
}

} // namespace unitsim::programs
