// The configuration program's word settings and the 6285 address list.
// Each answers its status and the value the unit holds afterwards.
#include "programs/config_status.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

#include <algorithm>

namespace unitsim::programs {

namespace {

constexpr uint32_t kAddresses6285 = 29;

// Reads or writes the word that `setting.member` selects in state.settings. A write stores the
// value only when `setting.acceptable` passes. The answer is the status, then the value held
// afterwards, so a read or a refused write still reports the current value.
AcceptStat wordSetting(UnitState &state, const WordSetting &setting, const CallContext &context, XdrReader &args,
                       XdrWriter &results)
{
    uint32_t direction = 0, value = 0;
    // The value word must be present even for a read; a missing word gives garbage args.
    if (!args.u32(direction) || !args.u32(value))
        return AcceptStat::GarbageArgs;
    uint32_t &held = state.settings.*setting.member;
    // configStatus calls the lambda only for a write that is not turned down.
    results.u32(configStatus(context, direction, [&] {
        if (!setting.acceptable(value))
            return kConfigRefused;
        held = value;
        return kConfigDone;
    }));
    results.u32(held);
    return AcceptStat::Success;
}

AcceptStat addressList(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t direction = 0;
    std::array<AddressEntry, 16> list{};
    if (!args.u32(direction))
        return AcceptStat::GarbageArgs;
    // Every pair must decode before any status is decided; a short list is garbage args.
    for (AddressEntry &entry : list)
        if (!args.u32(entry.primary) || !args.u32(entry.secondary))
            return AcceptStat::GarbageArgs;
    auto &held = state.settings.addresses6285;
    results.u32(configStatus(context, direction, [&] {
        // The list is taken whole: one unacceptable entry refuses the write and leaves every held
        // entry as it was.
        if (!std::all_of(list.begin(), list.end(), entryAcceptable))
            return kConfigRefused;
        held = list;
        return kConfigDone;
    }));
    for (const AddressEntry &entry : held) {
        results.u32(entry.primary);
        results.u32(entry.secondary);
    }
    return AcceptStat::Success;
}

} // namespace

void registerConfigSettings(Dispatcher &dispatcher, UnitState &state)
{
    for (uint32_t procedure : wordSettingProcedures()) {
        // The qualified name picks the lookup in unitsim, not the local handler of the same name.
        // It is dereferenced unchecked, so each listed procedure must have a setting.
        const WordSetting setting = *unitsim::wordSetting(procedure);
        dispatcher.addProcedure(kConfig, procedure, [&state, setting](const CallContext &c, XdrReader &a, XdrWriter &r) {
            return wordSetting(state, setting, c, a, r);
        });
    }
    dispatcher.addProcedure(kConfig, kAddresses6285, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return addressList(state, c, a, r);
    });
}

} // namespace unitsim::programs
