// The configuration program's maintenance commands (reload, factory reset,
// save, reboot) and the identity it reads and writes: firmware revision,
// identification string, error log, serial number, MAC address.
#include "programs/config_status.hpp"
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"
#include "unit_lifecycle.hpp"

#include <algorithm>
#include <array>
#include <cstring>

namespace unitsim::programs {

namespace {

constexpr uint32_t kReloadConfig = 20;
constexpr uint32_t kReloadFactory = 21;
constexpr uint32_t kCommitConfig = 22;
constexpr uint32_t kReboot = 23;
constexpr uint32_t kFwRevision = 24;
constexpr uint32_t kIdnReply = 25;
constexpr uint32_t kErrorLogger = 26;
constexpr uint32_t kSerialNumber = 10001;
constexpr uint32_t kMacAddress = 10002;

// The 8-byte field of the revision, serial number and MAC address calls.
constexpr size_t kField = 8;
constexpr size_t kMaxFieldOnWire = 64;

// A text in the 8-byte field: its characters up to the first NUL.
std::string fieldText(const std::string &field) { return field.substr(0, std::min(field.find('\0'), kField)); }

// A text as the 8-byte field: its characters (at most 7), NUL-padded.
std::string asField(const std::string &text)
{
    std::string field = text.substr(0, kField - 1);
    field.resize(kField, '\0');
    return field;
}

// The direction and the 8-byte field of a read/write identity call.
bool fieldArgs(XdrReader &args, uint32_t &direction, std::string &field)
{
    return args.u32(direction) && args.string(field, kMaxFieldOnWire);
}

// An identity write: refused while the calibration lock is on, and when
// `store` does not accept the value.
template <typename Store> uint32_t identityWrite(const UnitState &state, Store &&store)
{
    if (state.identity.calibrationLocked)
        return kConfigLocked;
    return store() ? kConfigDone : kConfigRefused;
}

AcceptStat command(UnitState &state, const CallContext &context, XdrWriter &results, void (*action)(UnitState &))
{
    results.u32(context.turnDownWith.value_or(kConfigDone));
    if (!context.turnDownWith)
        action(state);
    return AcceptStat::Success;
}

bool revisionAcceptable(const std::string &text) { return !text.empty(); }

// An identity text that travels in the 8-byte field: the revision or the
// serial number.
AcceptStat identityField(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results,
                         std::string Identity::*member, bool (*acceptable)(const std::string &))
{
    uint32_t direction = 0;
    std::string field;
    if (!fieldArgs(args, direction, field))
        return AcceptStat::GarbageArgs;
    std::string &held = state.identity.*member;
    results.u32(configStatus(context, direction, [&] {
        return identityWrite(state, [&] {
            const std::string text = fieldText(field);
            if (!acceptable(text))
                return false;
            held = text;
            return true;
        });
    }));
    results.string(asField(held));
    return AcceptStat::Success;
}

AcceptStat macAddress(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t direction = 0;
    std::string field;
    if (!fieldArgs(args, direction, field))
        return AcceptStat::GarbageArgs;
    results.u32(configStatus(context, direction, [&] {
        return identityWrite(state, [&] {
            std::array<uint8_t, 6> mac{};
            for (size_t i = 0; i < mac.size() && i < field.size(); ++i)
                mac[i] = static_cast<uint8_t>(field[i]);
            // A station address: not all zeros, not a group address.
            if ((mac[0] & 1) != 0 || std::all_of(mac.begin(), mac.end(), [](uint8_t b) { return b == 0; }))
                return false;
            state.identity.mac = mac;
            return true;
        });
    }));
    results.string(std::string(state.identity.mac.begin(), state.identity.mac.end()));
    return AcceptStat::Success;
}

AcceptStat idnReply(UnitState &state, const CallContext &context, XdrWriter &results)
{
    results.u32(context.turnDownWith.value_or(kConfigDone));
    results.string(state.identity.idn());
    return AcceptStat::Success;
}

AcceptStat errorLogger(UnitState &state, const CallContext &context, XdrWriter &results)
{
    results.u32(context.turnDownWith.value_or(kConfigDone));
    const auto &entries = state.errors.entries();
    results.u32(static_cast<uint32_t>(entries.size()));
    for (int32_t code : entries)
        results.i32(code);
    return AcceptStat::Success;
}

void reboot(UnitState &state)
{
    if (state.requestReboot)
        state.requestReboot();
}

} // namespace

void registerConfigIdentity(Dispatcher &dispatcher, UnitState &state)
{
    struct Command {
        uint32_t procedure;
        void (*action)(UnitState &);
    };
    for (const Command c : {Command{kReloadConfig, reloadConfig}, Command{kReloadFactory, reloadFactory},
                            Command{kCommitConfig, saveConfig}, Command{kReboot, reboot}}) {
        dispatcher.addProcedure(kConfig, c.procedure, [&state, c](const CallContext &context, XdrReader &, XdrWriter &r) {
            return command(state, context, r, c.action);
        });
    }
    dispatcher.addProcedure(kConfig, kFwRevision, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return identityField(state, c, a, r, &Identity::revision, revisionAcceptable);
    });
    dispatcher.addProcedure(kConfig, kSerialNumber, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return identityField(state, c, a, r, &Identity::serial, serialAcceptable);
    });
    dispatcher.addProcedure(kConfig, kMacAddress, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return macAddress(state, c, a, r);
    });
    dispatcher.addProcedure(kConfig, kIdnReply, [&state](const CallContext &c, XdrReader &, XdrWriter &r) {
        return idnReply(state, c, r);
    });
    dispatcher.addProcedure(kConfig, kErrorLogger, [&state](const CallContext &c, XdrReader &, XdrWriter &r) {
        return errorLogger(state, c, r);
    });
}

} // namespace unitsim::programs
