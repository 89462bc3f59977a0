#include "update/update_sequence.h"

#include "journal/update_journal.h"
#include "link/identity_fields.h"
#include "link/lanrpc_api.h"
#include "update/identity_proof.h"
#include "link/server_search.h"
#include "link/unit_link.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>

namespace {
constexpr qsizetype macDigits = 12;
}

UpdateSequence::UpdateSequence(Frm1 &frm1, ServerSearch &search, UnitLink &link)
    : flash(frm1), pages(frm1), rewrite(frm1), saveReboot(frm1), resume(frm1, *this), w(frm1), search_(search),
      link_(link)
{
    QObject::connect(w.cmdLdFlash, &QPushButton::clicked, &w, [this] {
        const Frm1::Step step(w);
        cmdLdFlash_Click();
    });
    link_.setUnfinishedUpdateCheck([this] { return resume.offered(); });
}

void UpdateSequence::cmdLdFlash_Click()
{
    if (!confirmed() || !identityRecorded())
        return;
    proceed(true);
}

void UpdateSequence::finishProgramming(const QString &id)
{
    if (!confirmed())
        return;
    w.journal.resume(id, QStringLiteral("program"));
    proceed(true);
}

void UpdateSequence::finishRewrite(const QString &id)
{
    w.journal.resume(id, QStringLiteral("rewrite"));
    rewriteUnlocked();
}

void UpdateSequence::finishPages(const QString &id)
{
    w.journal.resume(id, QStringLiteral("pages"));
    if (!pagesLoaded()) {
        stopped();
        return;
    }
    rewriteUnlocked();
}

void UpdateSequence::rewriteUnlocked()
{
    // The rewrite opens the lock only when it was on at link time; a unit
    // whose new firmware came up locked is opened here.
    w.CmdStr = QStringLiteral("CAL:LOCK?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er == 0 && w.Lockstate != 1 && roundedWord(leadingNumber(w.Instring)) == 1) {
        w.CmdStr = QStringLiteral("CAL:LOCK 0");
        w.DevIO(w.budlink, w.CmdStr);
    }
    w.UpdateState = 2;
    proceed(false);
}

void UpdateSequence::proceed(bool programming)
{
    if ((programming && (!programmed() || !rebootedAndRelinked())) || !rewrittenAndRebooted() || !relinkedAgain() ||
        !identityVerified() || !macAddressVerified() || !userIdentityVerified() || !lockVerified()) {
        stopped();
        return;
    }
    finish();
}

CapturedIdentity UpdateSequence::capturedIdentity(const QString &calDate) const
{
    CapturedIdentity identity;
    identity.idn = w.OldIDN;
    identity.serial = w.SNstring;
    identity.mac = w.macaddr;
    identity.hasUserIdn = w.userIDNFlg == 1;
    identity.userIdn = identity.hasUserIdn ? w.userIDN : QString();
    identity.calLock = w.Lockstate;
    identity.calDate = calDate;
    const QString firmware = identityFields(w.OldIDN).firmware;
    identity.revision = firmwareRevision(firmware);
    identity.firmwareDate = firmwareDateText(firmware);
    return identity;
}

// What the link step captured, with the calibration date, goes to the
// journal and onto the disk before anything is programmed: it is the only
// copy of the unit's own identity once the new firmware starts. No journal,
// no update.
bool UpdateSequence::identityRecorded()
{
    w.CmdStr = QStringLiteral("CAL:DATE?");
    w.DevIO(w.budlink, w.CmdStr);
    const QString calDate = w.Er == 0 ? w.Instring : QString();
    QString why;
    if (!w.journal.begin(capturedIdentity(calDate), &why)) {
        w.showError(QStringLiteral("Update not started: the update journal ") + w.journal.path() +
                    QStringLiteral(" cannot be written (") + why + QStringLiteral(")"));
        return false;
    }
    // Earlier updates of this same unit that never finished are replaced by
    // this one.
    QList<JournalEntry> entries;
    if (w.journal.entries(&entries, &why)) {
        for (const JournalEntry &entry : entries)
            if (!entry.finished() && entry.id != w.journal.currentUpdate() && entry.identity.serial == w.SNstring &&
                entry.identity.mac == w.macaddr)
                w.journal.outcome(QStringLiteral("superseded"), w.journal.currentUpdate(), entry.id);
    }
    return true;
}

// The update ended before the unit proved its identity: the journal keeps
// it unfinished, with the line the operator was shown.
void UpdateSequence::stopped()
{
    const QString line = w.txtError->isHidden() ? w.txtResults->text().section(w.NL, -1) : w.txtError->text();
    w.journal.outcome(QStringLiteral("stopped"), line);
}

bool UpdateSequence::confirmed()
{
    const Seams::Answer answer =
        w.seams.ask(QStringLiteral("WARNING!"),
                    QStringLiteral("This process will replace all 6240 program files.  Any interruption or power "
                                   "failure during the process may damage your unit"),
                    Seams::Buttons::OkCancel);
    if (answer == Seams::Answer::Cancel)
        return false;
    w.setResults(QStringLiteral("Warning - Do not Exit this program until told to do so"));
    w.seams.beep();
    return true;
}

// The flash images, then the web pages when the operator asks for them.
bool UpdateSequence::programmed()
{
    w.UpdateState = 0;
    flash.PrgmFlash();
    if (w.UpdateState != 2)
        return false;
    w.journal.step(QStringLiteral("flash"));
    return pagesLoaded();
}

bool UpdateSequence::pagesLoaded()
{
    const Seams::Answer reload =
        w.seams.ask(QStringLiteral("Load HTML Pages"),
                    QStringLiteral("Reload standard HTML pages required for Raw Socket. This will overwrite any "
                                   "custom HTML pages.  Reload now?"),
                    Seams::Buttons::YesNo);
    if (reload == Seams::Answer::Yes) {
        w.UpdateState = 0;
        pages.LdHTML();
    } else {
        w.UpdateState = 2;
    }
    if (w.UpdateState != 2) {
        w.appendResults(QStringLiteral("LdHTML error, ending update now"));
        w.seams.beep();
        return false;
    }
    w.journal.step(QStringLiteral("pages"), {{QStringLiteral("reloaded"), reload == Seams::Answer::Yes}});
    return true;
}

bool UpdateSequence::unitFound() const { return !w.combSrvrs->currentText().isEmpty() && w.Er == 0; }

int UpdateSequence::searchForUnit(int attempts)
{
    int attempt = 1;
    for (; attempt <= attempts; ++attempt) {
        search_.FindSrvrs();
        if (unitFound())
            break;
    }
    return attempt;
}

// First reboot into the new firmware; the unit is found again (or taken at
// the factory address) and relinked.
bool UpdateSequence::rebootedAndRelinked()
{
    w.setResults(QStringLiteral("Flash reprogrammed"));
    w.Delay(1);
    saveReboot.cmdReboot_Click();
    // A unit that did not take the save or the reboot still runs its old
    // firmware with the new one waiting: rewriting its identity now would
    // lose it when the new firmware starts. Save + Reboot has shown why.
    if (w.Er != 0)
        return false;
    w.journal.step(QStringLiteral("reboot-1"));
    w.setResults(QStringLiteral("Flash Loaded - Rebooting now"));
    w.appendResults(QStringLiteral("Waiting for unit to reboot"));
    w.Delay(10);

    const int attempt = searchForUnit(firstSearches);
    w.Delay(2);
    if (attempt <= firstSearches) {
        w.appendResults(QStringLiteral("Server found - relinking"));
    } else {
        w.appendResults(QStringLiteral("Unable to Find the UUT") + numberText(attempt));
        w.combSrvrs->setEditText(product::factoryAddress);
        w.appendResults(QStringLiteral("Trying default address"));
    }

    // After the first reboot a failed attempt waits half a second.
    return relinked(QString(), 0.5, QStringLiteral("UUT relinked - Updating revisions"));
}

bool UpdateSequence::rewrittenAndRebooted()
{
    rewrite.WrtRev();
    if (w.UpdateState != 3) {
        // The unit runs the new firmware without its own identity: only the
        // journal still has it.
        w.appendResults(updateNotFinished());
        return false;
    }
    w.journal.step(QStringLiteral("rewrite"), {{QStringLiteral("revision"), RevisionRewrite::revisionText(w.OldIDN)},
                                               {QStringLiteral("newIdn"), w.NewIDN}});
    saveReboot.cmdReboot_Click();
    if (w.Er != 0) {
        // Save + Reboot has shown why; the unit has not rebooted, so there is
        // nothing to search for.
        w.appendResults(QStringLiteral("The unit did not save and reboot after the identity rewrite"));
        w.appendResults(updateNotFinished());
        return false;
    }
    w.journal.step(QStringLiteral("reboot-2"));
    w.setResults(QStringLiteral("Revision updated - Rebooting now"));
    w.appendResults(QStringLiteral("Waiting for unit to reboot"));
    w.Delay(3);
    return true;
}

bool UpdateSequence::relinkedAgain()
{
    const int attempt = searchForUnit(secondSearches);
    if (attempt > secondSearches) {
        w.appendResults(QStringLiteral("Unable to Find the UUT") + numberText(attempt));
        return false;
    }
    w.Delay(1);

    // After the second, each attempt is announced and none waits.
    return relinked(QStringLiteral("Server found - relinking"), 0, QStringLiteral("UUT relinked - Checking IDN msg"));
}

bool UpdateSequence::relinked(const QString &announce, double pause, const QString &success)
{
    int relink = 1;
    for (; relink <= relinks; ++relink) {
        if (!announce.isEmpty())
            w.appendResults(announce);
        link_.Relink();
        if (w.budlink != 0)
            break;
        if (pause > 0)
            w.Delay(pause);
    }
    if (w.budlink == 0) {
        w.appendResults(QStringLiteral("Unable to relink with the UUT") + numberText(relink));
        return false;
    }
    w.appendResults(success + numberText(relink));
    w.Delay(1);
    return true;
}

// The rebooted unit must report exactly the identity read back after the
// rewrite, and in it the serial number captured at link time, the revision
// the rewrite sent and the carried firmware's date.
bool UpdateSequence::identityVerified()
{
    w.CmdStr = QStringLiteral("DIAG:IDN?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er != 0)
        return false;
    if (w.NewIDN != w.Instring) {
        w.showError(QStringLiteral("IDN String not correct"));
        w.setResults(QStringLiteral("NewIDN$ = ") + w.NewIDN);
        w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
        return false;
    }
    const QString revision = RevisionRewrite::revisionText(w.OldIDN);
    const IdentityFault fault = identityFault(w.Instring, w.SNstring, revision);
    if (fault != IdentityFault::None) {
        w.showError(faultName(fault) + QStringLiteral(" not correct"));
        w.setResults(QStringLiteral("SNstring$ = ") + w.SNstring + QStringLiteral(", revision ") + revision +
                     QStringLiteral(", firmware date ") + product::firmwareDate);
        w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
        return false;
    }
    reportedIdn_ = w.Instring;
    w.setServerResponse(w.userIDNFlg == 1 ? w.userIDN : w.Instring);
    return true;
}

// ... and the MAC address read at link time. Only the comparison decides:
// a failed read leaves the blanks, which never match.
bool UpdateSequence::macAddressVerified()
{
    QByteArray digits = blankBuffer(macDigits);
    w.Er = statusWord(w.lanrpc.mac_address(0, digits.data()));
    if (w.macaddr != wholeBuffer(digits).left(macDigits)) {
        w.showError(QStringLiteral("MAC Address not correct"));
        w.setResults(QStringLiteral("macaddr$ = ") + w.macaddr);
        w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
        return false;
    }
    return true;
}

// ... and the user identity captured at link time, or the default when the
// unit had none.
bool UpdateSequence::userIdentityVerified()
{
    w.CmdStr = QStringLiteral("CAL:IDN?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er != 0)
        return false;
    const bool proved = w.userIDNFlg == 1 ? w.Instring == w.userIDN
                                          : w.Instring.startsWith(QLatin1String("Manufacturer"));
    if (!proved) {
        w.showError(QStringLiteral("User IDN not correct"));
        w.setResults(QStringLiteral("userIDN$ = ") + (w.userIDNFlg == 1 ? w.userIDN : QStringLiteral("(none)")));
        w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
        return false;
    }
    reportedUserIdn_ = w.Instring;
    return true;
}

// ... and, on a unit that was locked, the calibration lock closed again: a
// unit left open would take any identity write.
bool UpdateSequence::lockVerified()
{
    if (w.Lockstate != 1)
        return true;
    w.CmdStr = QStringLiteral("CAL:LOCK?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er != 0)
        return false;
    if (roundedWord(leadingNumber(w.Instring)) != 1) {
        w.showError(QStringLiteral("Calibration lock not closed"));
        w.setResults(QStringLiteral("Lockstate = 1"));
        w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
        return false;
    }
    return true;
}

void UpdateSequence::finish()
{
    w.journal.step(QStringLiteral("verify"), {{QStringLiteral("idn"), reportedIdn_},
                                              {QStringLiteral("mac"), w.macaddr},
                                              {QStringLiteral("userIdn"), reportedUserIdn_}});
    w.journal.outcome(QStringLiteral("verified"));
    w.appendServerResponse(QStringLiteral("Mac Address = ") + w.macaddr);
    w.setResults(QStringLiteral("The unit has been reprogrammed and ") + w.NL +
                 QStringLiteral("the IDN string has been updated and verified."));
    w.appendResults(QStringLiteral("You may now exit this program."));
    w.userIDNFlg = 0;
}
