// The configuration program: the unit's own settings. Every read/write
// procedure takes a direction word first (0 read, 1 write) and answers a
// status word first (0 done).
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {

constexpr uint32_t kInterfaceName = 1;
constexpr uint32_t kHostname = 7;
constexpr uint32_t kRead = 0;
constexpr uint32_t kWrite = 1;
constexpr uint32_t kStatusDone = 0;
constexpr uint32_t kStatusRefused = 1;
constexpr size_t kMaxText = 32;
constexpr size_t kMaxTextOnWire = 1024;

// Reads or writes one text setting; answers the status and the value it has
// afterwards.
AcceptStat textSetting(const CallContext &context, std::string &value, XdrReader &args, XdrWriter &results)
{
    uint32_t direction = 0;
    std::string text;
    if (!args.u32(direction) || !args.string(text, kMaxTextOnWire))
        return AcceptStat::GarbageArgs;
    uint32_t status = kStatusDone;
    if (context.turnDownWith)
        status = *context.turnDownWith;
    else if (direction == kWrite && text.size() <= kMaxText)
        value = text;
    else if (direction != kRead)
        status = kStatusRefused;
    results.u32(status);
    results.string(value);
    return AcceptStat::Success;
}

} // namespace

void registerConfig(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProgram(kConfig, kVersion1, "config");
    dispatcher.addProcedure(kConfig, kInterfaceName, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return textSetting(c, state.text.interfaceName, a, r);
    });
    dispatcher.addProcedure(kConfig, kHostname, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return textSetting(c, state.text.hostname, a, r);
    });
}

} // namespace unitsim::programs
