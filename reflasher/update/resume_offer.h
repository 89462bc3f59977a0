// Unfinished updates, found in the journal when the operator links to a
// unit. A unit that can be the one an unfinished update began on (it
// reports the identity captured then, or the captured serial number with the
// carried firmware's default MAC address, or the carried firmware's default
// serial number, or no firmware date at all, the state of a unit whose flash
// was not completed) is offered the finishing of that update, with its own
// identity from the journal. A unit that reports an identity of its own is
// only ever offered its own updates; one without (the carried firmware's
// default serial number) only those begun on the network port the program
// is bound to, where the units of a station stay apart.
#pragma once

#include "journal/update_journal.h"

#include <QString>

class Frm1;
class UpdateSequence;

// What a linked unit reports, as far as finishing an update goes.
struct UnitSeen {
    QString serial;               // empty when its identity gives none
    QString mac;                  // 12 hexadecimal digits
    bool carriedFirmware = false; // runs the firmware this program carries
    bool recovery = false;        // reports no firmware date: its flash is not complete

    // Neither a serial number of its own nor its own MAC address to tell it by.
    bool anonymous() const;
};

// Whether `unit` can be the unit whose update `entry` began.
bool unitFits(const UnitSeen &unit, const JournalEntry &entry);

// The step an update reached, as the operator reads it.
QString stepReached(const QString &step);

class ResumeOffer {
public:
    ResumeOffer(Frm1 &frm1, UpdateSequence &update) : w(frm1), update_(update) {}

    // Runs right after a link read the unit's identity (into Instring).
    // True when it took over: an unfinished update was offered and finished
    // or left for the operator's choice, or the journal could not be read;
    // false when the link goes on with its check of the unit.
    bool offered();

    // One unfinished update in a line or two: serial number, MAC address,
    // when and where it began, the step it reached.
    static QString describe(const JournalEntry &entry);

private:
    UnitSeen unitSeen(bool *macRead);
    void finish(const JournalEntry &entry, const UnitSeen &unit);

    Frm1 &w;
    UpdateSequence &update_;
};
