// The device command call of the core program: the gateway's GPIB bus
// commands (command bytes with ATN, ATN, REN, IFC, bus status items and the
// gateway's own bus address).
#include "programs/program_numbers.hpp"
#include "programs/programs.hpp"

namespace unitsim::programs {

namespace {

constexpr uint32_t kDeviceDocmd = 22;
// Passed as the length limit when the command data is read.
constexpr size_t kMaxDataIn = 1024;

// Command codes carried in cmd; any other code answers kOperationNotSupported.
constexpr uint32_t kSendCommand = 0x20000;
constexpr uint32_t kBusStatus = 0x20001;
constexpr uint32_t kAtnControl = 0x20002;
constexpr uint32_t kRenControl = 0x20003;
constexpr uint32_t kBusAddress = 0x2000A;
constexpr uint32_t kIfcControl = 0x20010;

// Bus status items.
constexpr uint32_t kItemRen = 1;
constexpr uint32_t kItemSrq = 2;
constexpr uint32_t kItemNdac = 3;
constexpr uint32_t kItemSystemController = 4;
constexpr uint32_t kItemControllerInCharge = 5;
constexpr uint32_t kItemTalker = 6;
constexpr uint32_t kItemListener = 7;
constexpr uint32_t kItemBusAddress = 8;

// The data bytes as one big-endian number (at most four of them count).
uint32_t dataValue(const std::string &data)
{
    uint32_t value = 0;
    // Example: bytes 01 02 give 0x0102, a fifth byte and beyond are ignored, and empty data gives
    // 0.
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        value = (value << 8) | static_cast<uint8_t>(data[i]);
    return value;
}

struct Outcome {
    uint32_t error = kNoError;
    std::string dataOut;
};

// Answers two bytes, high first, from the value's low 16 bits: bus address 5 gives 00 05. SRQ,
// talker and listener always read 0, and system controller and controller in charge always read 1.
// Unknown items are a parameter error with no data.
Outcome statusItem(const UnitState &state, uint32_t item)
{
    uint32_t value = 0;
    switch (item) {
    case kItemRen: value = state.bus.ren; break;
    case kItemSrq: value = 0; break;
    case kItemNdac: value = state.bus.ndac(); break;
    case kItemSystemController:
    case kItemControllerInCharge: value = 1; break;
    case kItemTalker:
    case kItemListener: value = 0; break;
    case kItemBusAddress: value = state.settings.gpibAddress; break;
    default: return {kParameterError, {}};
    }
    return {kNoError, std::string{static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}};
}

Outcome busCommand(UnitState &state, uint32_t cmd, const std::string &data)
{
    GpibBus &bus = state.bus;
    switch (cmd) {
    case kSendCommand:
        // Empty command bytes are refused before the bus sees them.
        if (data.empty())
            return {kParameterError, {}};
        bus.sendCommand({reinterpret_cast<const uint8_t *>(data.data()), data.size()});
        return {};
    case kBusStatus:
        return statusItem(state, dataValue(data));
    case kAtnControl:
        bus.atn = dataValue(data) != 0;
        return {};
    case kRenControl:
        bus.ren = dataValue(data) != 0;
        return {};
    case kBusAddress:
        // A value above kMaxGpibAddress leaves the setting unchanged.
        if (dataValue(data) > kMaxGpibAddress)
            return {kParameterError, {}};
        state.settings.gpibAddress = dataValue(data);
        return {};
    case kIfcControl:
        bus.clearInterface();
        return {};
    default:
        return {kOperationNotSupported, {}};
    }
}

AcceptStat deviceDocmd(UnitState &state, const CallContext &context, XdrReader &args, XdrWriter &results)
{
    uint32_t lid = 0, flags = 0, ioTimeout = 0, lockTimeout = 0, cmd = 0, networkOrder = 0, datasize = 0;
    std::string data;
    // All seven words and the data must decode, otherwise the whole call is GarbageArgs and no
    // result is written.
    if (!args.u32(lid) || !args.u32(flags) || !args.u32(ioTimeout) || !args.u32(lockTimeout) || !args.u32(cmd) ||
        !args.u32(networkOrder) || !args.u32(datasize) || !args.string(data, kMaxDataIn))
        return AcceptStat::GarbageArgs;
    Outcome outcome;
    // Checks run in order: the link must exist, its lock must let this link through, then a
    // turn-down from the call context refuses the call before anything on the bus or in the
    // settings changes.
    const Link *link = state.links.find(lid);
    if (link == nullptr)
        outcome.error = kInvalidLinkId;
    else if (!state.locks.usable(*link, state.links))
        outcome.error = kDeviceLocked;
    else if (context.turnDownWith)
        outcome.error = *context.turnDownWith;
    else
        outcome = busCommand(state, cmd, data);
    // Both result fields are always written; data_out is empty except for a bus status answer.
    results.u32(outcome.error);
    results.string(outcome.dataOut);
    return AcceptStat::Success;
}

} // namespace

void registerBusCommands(Dispatcher &dispatcher, UnitState &state)
{
    // Captures state by reference, so state must outlive the dispatcher; in main both live until
    // runUnit returns.
    dispatcher.addProcedure(kCore, kDeviceDocmd, [&state](const CallContext &c, XdrReader &a, XdrWriter &r) {
        return deviceDocmd(state, c, a, r);
    });
}

} // namespace unitsim::programs
