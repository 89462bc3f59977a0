/*
 * Models the instruments listening and talking on the simulated GPIB bus. attach installs three
 * hooks on the GpibBus that capture both this object and the bus, so both must outlive any use of
 * those hooks. Each command byte goes through commandByte, which sorts it into a primary command
 * or a primary or secondary address and updates the per-instrument listener, talker and
 * pending-secondary flags in instruments_. interfaceClear resets those flags, and ndacAsserted
 * reads them together with the bus's ATN line.
 */
#include "gpib_instruments.hpp"

namespace unitsim {

namespace {
constexpr uint8_t kListenBase = 0x20;
constexpr uint8_t kUnlisten = 0x3F;
constexpr uint8_t kTalkBase = 0x40;
constexpr uint8_t kUntalk = 0x5F;
constexpr uint8_t kSecondaryBase = 0x60;
constexpr uint8_t kLastSecondary = 0x7E;
} // namespace

GpibInstruments::GpibInstruments(std::vector<InstrumentAddress> addresses)
{
    for (const InstrumentAddress &address : addresses)
        instruments_.push_back(Instrument{address});
}

void GpibInstruments::attach(GpibBus &bus)
{
    // ATN is set before the bytes are decoded and nothing here releases it, so from then on
    // ndacAsserted reports every instrument as holding NDAC.
    bus.commandBytes = [this, &bus](std::span<const uint8_t> bytes) {
        bus.atn = true; // command bytes go out with ATN, which stays asserted
        for (uint8_t byte : bytes)
            commandByte(byte);
    };
    bus.interfaceClear = [this] { interfaceClear(); };
    // ATN is read when NDAC is queried, not when the hook is installed.
    bus.ndacAsserted = [this, &bus] { return ndacAsserted(bus.atn); };
}

void GpibInstruments::commandByte(uint8_t byte)
{
    // For example, 0xBF becomes 0x3F, which is UNL. After masking, 0x7F matches no branch below
    // and changes nothing.
    byte &= 0x7F; // the eighth bit is not part of a command
    if (byte == kUnlisten) {
        otherPrimaryCommand();
        for (Instrument &instrument : instruments_)
            instrument.listener = false;
    } else if (byte == kUntalk) {
        otherPrimaryCommand();
        for (Instrument &instrument : instruments_)
            instrument.talker = false;
    } else if (byte >= kListenBase && byte < kUnlisten) {
        // Listen addresses 0x20 to 0x3E give primaries 0 to 30; for example, 0x25 listens primary
        // 5. Talk addresses 0x40 to 0x5E and secondaries 0x60 to 0x7E map the same way.
        listenAddress(byte - kListenBase);
    } else if (byte >= kTalkBase && byte < kUntalk) {
        talkAddress(byte - kTalkBase);
    } else if (byte >= kSecondaryBase && byte <= kLastSecondary) {
        secondaryAddress(byte - kSecondaryBase);
    } else if (byte < kListenBase) {
        otherPrimaryCommand(); // universal and addressed commands
    }
}

// Listeners accumulate: instruments at other addresses keep their listener flag. Only a matching
// instrument with a secondary address waits for the next byte. A pending talk secondary is
// cancelled for all instruments.
void GpibInstruments::listenAddress(uint8_t primary)
{
    for (Instrument &instrument : instruments_) {
        instrument.talkPrimary = false;
        const bool mine = instrument.address.primary == primary;
        instrument.listenPrimary = mine && instrument.address.secondary.has_value();
        if (mine && !instrument.address.secondary)
            instrument.listener = true;
    }
}

// Every instrument without a matching primary-only address loses talker, including one that was
// made talker through a secondary address.
void GpibInstruments::talkAddress(uint8_t primary)
{
    for (Instrument &instrument : instruments_) {
        instrument.listenPrimary = false;
        const bool mine = instrument.address.primary == primary;
        instrument.talkPrimary = mine && instrument.address.secondary.has_value();
        // There is one talker: another talk address unaddresses this one.
        instrument.talker = mine && !instrument.address.secondary;
    }
}

// The pending flags stay set, so several secondaries after one listen address can each add a
// listener. For example, 0x25 0x62 0x63 makes both 5/2 and 5/3 listen. A non-matching secondary
// after a talk address unaddresses the pending talker.
void GpibInstruments::secondaryAddress(uint8_t secondary)
{
    for (Instrument &instrument : instruments_) {
        const bool mine = instrument.address.secondary == secondary;
        if (instrument.listenPrimary && mine)
            instrument.listener = true;
        if (instrument.talkPrimary)
            instrument.talker = mine;
    }
}

void GpibInstruments::otherPrimaryCommand()
{
    for (Instrument &instrument : instruments_)
        instrument.listenPrimary = instrument.talkPrimary = false;
}

// Each instrument is rebuilt from its address alone, which clears all four flags.
void GpibInstruments::interfaceClear()
{
    for (Instrument &instrument : instruments_)
        instrument = Instrument{instrument.address};
}

// An empty instrument list gives false even while ATN is asserted.
bool GpibInstruments::ndacAsserted(bool atn) const
{
    for (const Instrument &instrument : instruments_)
        if (atn || instrument.listener)
            return true;
    return false;
}

} // namespace unitsim
