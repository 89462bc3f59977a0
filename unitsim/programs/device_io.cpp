// The core program's device calls: write, read, status byte, trigger,
// clear, remote and local. A link to the interface itself talks to the
// unit's command interpreter; nothing answers at the bus addresses.
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

#include <algorithm>

namespace unitsim::programs {

namespace {

constexpr uint32_t kDeviceWrite = 11;
constexpr uint32_t kDeviceRead = 12;
constexpr uint32_t kDeviceReadStb = 13;
constexpr uint32_t kDeviceTrigger = 14;
constexpr uint32_t kDeviceClear = 15;
constexpr uint32_t kDeviceRemote = 16;
constexpr uint32_t kDeviceLocal = 17;

// Upper bound handed to the string decoder for the write data.
constexpr size_t kMaxWriteData = 4096;
constexpr uint32_t kFlagEnd = 0x08;
// Only bit 0x08 (END) and bit 0x80 (term char set) of the flags are looked at.
constexpr uint32_t kFlagTermCharSet = 0x80;
// Why a read ended.
constexpr uint32_t kReasonRequestCount = 1;
// The reason is a bit set: a read may end for more than one reason.
constexpr uint32_t kReasonTermChar = 2;
constexpr uint32_t kReasonEnd = 4;

// The device a call may use: the error to report, 0 when it may go on.
uint32_t access(const UnitState &state, const CallContext &context, uint32_t lid, bool &unitItself)
{
    // The order of checks fixes the error: an unknown link, then a lock held elsewhere, and only
    // then a turned-down call.
    const Link *link = state.links.find(lid);
    if (link == nullptr)
        return kInvalidLinkId;
    if (!state.locks.usable(*link, state.links))
        return kDeviceLocked;
    if (context.turnDownWith)
        return *context.turnDownWith;
    // A name with a bus address after a comma names a device on the bus.
    unitItself = link->device.find(',') == std::string::npos;
    // unitItself is set only on this path, so callers start it at false.
    return kNoError;
}

// Only a link to the interface itself accepts data, handed to receiveMessage with the END flag. A
// bus-address link gets an I/O error. On success the whole data length is reported as written,
// else 0.
AcceptStat deviceWrite(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0, ioTimeout = 0, lockTimeout = 0, flags = 0;
    std::string data;
    if (!args.u32(lid) || !args.u32(ioTimeout) || !args.u32(lockTimeout) || !args.u32(flags) ||
        !args.string(data, kMaxWriteData))
        return AcceptStat::GarbageArgs;
    bool unitItself = false;
    uint32_t error = access(state, context, lid, unitItself);
    if (error == kNoError && !unitItself)
        error = kIoError;
    if (error == kNoError)
        receiveMessage(state, data, (flags & kFlagEnd) != 0);
    results.u32(error);
    results.u32(error == kNoError ? static_cast<uint32_t>(data.size()) : 0);
    return AcceptStat::Success;
}

// Takes bytes from the front of state.exchange.output. For example, with output "1.5\nREST",
// requestSize 10 and term char '\n' set, count is min(10, 8) = 8, then 4 at the '\n'. "1.5\n" is
// returned with reason 2, and "REST" stays for the next read.
AcceptStat deviceRead(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0, requestSize = 0, ioTimeout = 0, lockTimeout = 0, flags = 0, termChar = 0;
    if (!args.u32(lid) || !args.u32(requestSize) || !args.u32(ioTimeout) || !args.u32(lockTimeout) ||
        !args.u32(flags) || !args.u32(termChar))
        return AcceptStat::GarbageArgs;
    bool unitItself = false;
    uint32_t error = access(state, context, lid, unitItself);
    std::string &output = state.exchange.output;
    // An empty output on the interface link gives a time-out; a bus-address link always gives an
    // I/O error.
    if (error == kNoError && (!unitItself || output.empty()))
        error = unitItself ? kIoTimeout : kIoError; // nothing to read within the time-out
    std::string data;
    uint32_t reason = 0;
    if (error == kNoError) {
        size_t count = std::min<size_t>(requestSize, output.size());
        if ((flags & kFlagTermCharSet) != 0) {
            // Only the low byte of termChar is matched, and only inside the first count bytes.
            const size_t at = output.find(static_cast<char>(termChar & 0xFF));
            if (at != std::string::npos && at < count) {
                count = at + 1;
                reason |= kReasonTermChar;
            }
        }
        data = output.substr(0, count);
        output.erase(0, count);
        // END is given whenever the output is used up, even if the request count was also reached.
        // The request-count reason appears only when bytes remain. For example, with output "AB"
        // and requestSize 2, the reason is 4.
        if (output.empty())
            reason |= kReasonEnd;
        else if (count == requestSize)
            reason |= kReasonRequestCount;
    }
    results.u32(error);
    results.u32(reason);
    results.string(data);
    return AcceptStat::Success;
}

// Device_GenericParms: lid, flags, lock time-out, I/O time-out.
template <typename Action>
AcceptStat genericCall(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results,
                       Action &&action)
{
    uint32_t lid = 0, flags = 0, lockTimeout = 0, ioTimeout = 0;
    if (!args.u32(lid) || !args.u32(flags) || !args.u32(lockTimeout) || !args.u32(ioTimeout))
        return AcceptStat::GarbageArgs;
    bool unitItself = false;
    const uint32_t error = access(state, context, lid, unitItself);
    // Only the error word is written, and action runs only when access succeeds.
    results.u32(error);
    if (error == kNoError)
        action(unitItself);
    return AcceptStat::Success;
}

// Builds a handler that answers just the error word, passing the state and whether the link is the
// unit itself to action.
template <typename Action> ProcedureHandler generic(UnitState &state, Action action)
{
    return [&state, action](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return genericCall(state, c, a, r, [&](bool unitItself) { action(state, unitItself); });
    };
}

} // namespace

void registerDeviceIo(Dispatcher &dispatcher, UnitState &state)
{
    dispatcher.addProcedure(kCore, kDeviceWrite, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return deviceWrite(state, c, a, r);
    });
    dispatcher.addProcedure(kCore, kDeviceRead, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return deviceRead(state, c, a, r);
    });
    dispatcher.addProcedure(kCore, kDeviceReadStb, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        uint8_t status = 0;
        const AcceptStat stat = genericCall(state, c, a, r, [&](bool unitItself) {
            if (unitItself)
                status = statusByte(state);
        });
        // An empty writer means the arguments failed to decode, and then no status byte is written
        // either.
        if (r.size() > 0) // after the error word: the status byte, also when the call failed
            r.u32(status);
        return stat;
    });
    // Trigger does nothing beyond the access checks.
    dispatcher.addProcedure(kCore, kDeviceTrigger, generic(state, [](UnitState &, bool) {}));
    // Clearing empties both queues only for the interface link; on a bus-address link it only
    // reports success.
    dispatcher.addProcedure(kCore, kDeviceClear, generic(state, [](UnitState &s, bool unitItself) {
                                if (unitItself) {
                                    s.exchange.input.clear();
                                    s.exchange.output.clear();
                                }
                            }));
    // Remote and local set the flag for any usable link, bus-address links included.
    dispatcher.addProcedure(kCore, kDeviceRemote, generic(state, [](UnitState &s, bool) { s.exchange.remote = true; }));
    dispatcher.addProcedure(kCore, kDeviceLocal, generic(state, [](UnitState &s, bool) { s.exchange.remote = false; }));
}

} // namespace unitsim::programs
