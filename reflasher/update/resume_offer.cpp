/*
 * After a link, decides whether the linked unit can be the one an unfinished journal entry began
 * on, and if so finishes that update with the identity the journal recorded. offered reads the
 * journal, keeps the unfinished entries, and takes what the unit reports through unitSeen. It
 * filters those entries with unitFits and the port rule, then asks the operator or lets them
 * choose. finish loads Frm1's identity fields from the chosen entry and hands over to
 * UpdateSequence at the step that suits the unit's firmware state.
 */
#include "update/resume_offer.h"

#include "link/identity_fields.h"
#include "link/lanrpc_api.h"
#include "update/update_sequence.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"

namespace {
// A MAC address as twelve hexadecimal digits, six bytes.
constexpr qsizetype macDigits = 12;
}

bool UnitSeen::anonymous() const
{
    // An empty serial number and the new firmware's default serial number both count as no
    // identity of its own.
    return serial.isEmpty() || serial == product::newFirmwareSerial;
}

// Example: an entry captured serial S and MAC M. A unit reporting S with M, or S with the new
// firmware's default MAC, fits. A unit reporting another serial number of its own never fits, even
// with M.
bool unitFits(const UnitSeen &unit, const JournalEntry &entry)
{
    // Its own serial number with its own MAC address, or with the new
    // firmware's default (a rewrite that stopped between the two).
    if (unit.serial == entry.identity.serial &&
        (unit.mac == entry.identity.mac || unit.mac == product::newFirmwareMac))
        return true;
    // Without a serial number of its own, the MAC address decides: the
    // captured one, or the new firmware's default that any unit may carry.
    return unit.anonymous() && (unit.mac == entry.identity.mac || unit.mac == product::newFirmwareMac);
}

// Maps the journal's step name to operator text. An unknown or empty step, as for an update begun
// but with no step logged, reads as nothing programmed yet.
QString stepReached(const QString &step)
{
    if (step == QLatin1String("flash"))
        return QStringLiteral("flash images programmed");
    if (step == QLatin1String("pages"))
        return QStringLiteral("flash images and web pages programmed");
    if (step == QLatin1String("reboot-1"))
        return QStringLiteral("first Save + Reboot");
    if (step == QLatin1String("rewrite"))
        return QStringLiteral("identity rewritten");
    if (step == QLatin1String("reboot-2"))
        return QStringLiteral("second Save + Reboot");
    if (step == QLatin1String("verify"))
        return QStringLiteral("verified");
    return QStringLiteral("nothing programmed yet");
}

QString ResumeOffer::describe(const JournalEntry &entry)
{
    // The start time is shown in UTC so the line reads the same on any station, whatever its time
    // zone.
    return QStringLiteral("Serial number %1, MAC address %2, started %3 at %4, last step: %5")
        .arg(entry.identity.serial, entry.identity.mac,
             entry.started.toUTC().toString(QStringLiteral("yyyy-MM-dd hh:mm 'UTC'")), entry.station,
             stepReached(entry.lastStep()));
}

UnitSeen ResumeOffer::unitSeen(bool *macRead)
{
    UnitSeen unit;
    const IdentityFields fields = identityFields(w.Instring);
    if (fields.hasSerial)
        unit.serial = fields.serial;
    // leadingNumber of the date digits is 0 when the identity gives no firmware date. That marks a
    // recovery state, and equality with the carried date marks the carried firmware.
    const double date = leadingNumber(firmwareDateDigits(fields.firmware));
    unit.recovery = date == 0;
    unit.carriedFirmware = date == product::firmwareDateNumber;
    // Twelve blank bytes receive the address. Here mac_address is called with 0 to read, where the
    // rewrite calls it with 1 to write. The text is cut at the library's terminator and at 12
    // digits.
    QByteArray mac = blankBuffer(macDigits);
    *macRead = statusWord(w.lanrpc.mac_address(0, mac.data())) == 0;
    unit.mac = textUpToZero(mac).left(macDigits);
    return unit;
}

bool ResumeOffer::offered()
{
    QList<JournalEntry> entries;
    QString why;
    // An unreadable journal stops the link with true, so the unit is not updated without the
    // journal being able to record it.
    if (!w.journal.entries(&entries, &why)) {
        w.showError(QStringLiteral("The update journal ") + w.journal.path() + QStringLiteral(" cannot be read (") +
                    why + QStringLiteral(")"));
        return true;
    }
    QList<JournalEntry> unfinished;
    for (const JournalEntry &entry : entries)
        if (!entry.finished())
            unfinished.append(entry);
    if (unfinished.isEmpty())
        return false;

    bool macRead = false;
    const UnitSeen unit = unitSeen(&macRead);
    if (!macRead)
        return false; // the check of the unit reports the MAC address read
    QList<JournalEntry> fitting;
    // A unit with no identity of its own must also have begun on this program's port. Otherwise
    // two units on different ports, both carrying the defaults, would each fit the other's
    // entries.
    for (const JournalEntry &entry : unfinished)
        if (unitFits(unit, entry) && (!unit.anonymous() || entry.port == w.journal.port()))
            fitting.append(entry);
    if (fitting.isEmpty())
        return false;

    const QString title = QStringLiteral("Unfinished update");
    // With a single fitting entry the operator answers Yes or No. No records the outcome abandoned
    // on that entry and lets the link go on with its normal check.
    if (fitting.size() == 1) {
        const JournalEntry &entry = fitting.first();
        const Seams::Answer answer = w.seams.ask(
            title,
            QStringLiteral("The update of this unit did not finish:") + w.NL + describe(entry) + w.NL + w.NL +
                QStringLiteral("Finish it now with the unit's own identity? No marks it abandoned."),
            Seams::Buttons::YesNo);
        if (answer == Seams::Answer::Yes) {
            finish(entry, unit);
            return true;
        }
        w.journal.outcome(QStringLiteral("abandoned"), QString(), entry.id);
        return false;
    }

    QStringList choices;
    for (const JournalEntry &entry : fitting)
        choices << describe(entry);
    // The choices are built in the order of fitting, so the returned index points straight into
    // it.
    const int pick = w.seams.choose(title,
                                    QStringLiteral("Several unfinished updates could be this unit's. Choose the one "
                                                   "whose serial number and MAC address the unit carries."),
                                    choices);
    // An index out of range leaves every entry as it was: nothing is finished and nothing is
    // abandoned, and the link still stops.
    if (pick < 0 || pick >= fitting.size()) {
        w.setResults(QStringLiteral("Several unfinished updates fit this unit - none was chosen"));
        w.appendResults(QStringLiteral("Relink to the unit to choose the one to finish"));
        return true;
    }
    finish(fitting[pick], unit);
    return true;
}

// The identity comes from the journal, not from the unit. A unit that runs
// the carried firmware gets it written back, saved, rebooted and verified,
// after its web pages when the update stopped before they were done; any
// other has its flash programmed again first.
void ResumeOffer::finish(const JournalEntry &entry, const UnitSeen &unit)
{
    // The journal's identity replaces what the link read into Frm1, because the unit itself may
    // now report the new firmware's defaults.
    const CapturedIdentity &identity = entry.identity;
    w.OldIDN = identity.idn;
    w.SNstring = identity.serial;
    w.macaddr = identity.mac;
    w.userIDNFlg = identity.hasUserIdn ? 1 : 0;
    w.userIDN = identity.userIdn;
    w.Lockstate = static_cast<int16_t>(identity.calLock);
    // The user-defined identity is shown when the unit had one, as in the rewrite.
    w.setServerResponse(w.userIDNFlg == 1 ? w.userIDN : w.OldIDN);
    w.appendServerResponse(QStringLiteral("Mac Address = ") + w.macaddr);
    w.setResults(QStringLiteral("Finishing the update of the unit with serial number ") + w.SNstring);
    // Example: steps flash and pages logged, and the unit runs the carried firmware with a date.
    // That goes to finishRewrite. The same entry on a unit reporting no date goes to
    // finishProgramming.
    if (!unit.carriedFirmware || unit.recovery)
        update_.finishProgramming(entry.id);
    else if (!entry.steps.contains(QStringLiteral("pages")))
        update_.finishPages(entry.id);
    else
        update_.finishRewrite(entry.id);
}
