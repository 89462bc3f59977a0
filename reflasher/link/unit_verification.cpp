#include "link/unit_verification.h"

#include "link/identity_fields.h"
#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

namespace {
constexpr qsizetype macDigits = 12;
}

void UnitVerification::verify()
{
    w.CmdStr = QStringLiteral("DIAG:IDN?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er != 0)
        return;
    if (unfinishedUpdate && unfinishedUpdate())
        return;
    // The same unit verified before in this run, an identity not the
    // maker's, or an update under way: nothing more to say.
    if (w.Instring == w.OldIDN || !w.Instring.contains(QLatin1String("ARX Electronics")) || w.UpdateState != 0)
        return;

    w.UpdateState = 1;
    w.OldIDN = w.Instring;
    if (!w.OldIDN.startsWith(QLatin1String("ARX"))) {
        w.appendResults(QStringLiteral("ALERT-Unit is not an ARX product"));
        w.appendResults(QStringLiteral("IDN =") + w.OldIDN);
        return;
    }

    readLockState();
    if (!readUserIdentity())
        return;

    if (!w.OldIDN.contains(product::model)) {
        w.seams.beep();
        w.setResults(QStringLiteral("Alert!  Linked server is not an ") + product::model);
        w.appendResults(QStringLiteral("Relink to another server or Exit this program."));
        w.seams.beep();
        return;
    }

    if (!readMacAddress())
        return;
    w.appendServerResponse(QStringLiteral("Mac Address = ") + w.macaddr);

    // The update writes the serial number back; a unit whose identity does
    // not give it is not offered for programming.
    w.Instring = w.OldIDN;
    const IdentityFields fields = identityFields(w.Instring);
    if (!fields.hasSerial) {
        w.SNstring.clear();
        w.cmdLdFlash->setEnabled(false);
        w.seams.beep();
        w.setResults(QStringLiteral("Alert!  No serial number found in the IDN string."));
        w.appendResults(QStringLiteral("This unit cannot be updated by this program."));
        return;
    }
    // The carried firmware's default serial number is no unit's own: taking
    // it for this unit's would lose the identity for good.
    if (fields.serial == product::newFirmwareSerial) {
        w.SNstring.clear();
        w.cmdLdFlash->setEnabled(false);
        w.seams.beep();
        w.setResults(QStringLiteral("Alert!  The unit reports the new firmware's default serial number ") +
                     fields.serial + QStringLiteral("."));
        w.appendResults(QStringLiteral("Finish its update with the update journal that holds its identity."));
        return;
    }
    w.SNstring = fields.serial;
    w.Instring = fields.firmware;
    judgeFirmware();
}

// Reads the calibration lock and opens it when it is set (the update writes
// to the unit; Exit and the rewrite lock it again).
void UnitVerification::readLockState()
{
    w.CmdStr = QStringLiteral("CAL:LOCK?");
    w.DevIO(w.budlink, w.CmdStr);
    // After a failed query the text holds no number: the lock counts as off.
    w.Lockstate = roundedWord(leadingNumber(w.Instring));
    if (w.Lockstate == 1) {
        w.CmdStr = QStringLiteral("CAL:LOCK 0");
        w.DevIO(w.budlink, w.CmdStr);
    }
}

// A reply starting "Manufacturer" is the unit's default; anything else is a
// user-defined identity that the update must write back.
bool UnitVerification::readUserIdentity()
{
    w.CmdStr = QStringLiteral("CAL:IDN?");
    w.DevIO(w.budlink, w.CmdStr);
    if (w.Er != 0) {
        // Without the reply there is no telling whether the unit carries a
        // user identity; taking the stale text for one would overwrite it.
        w.setResults(QStringLiteral("Unable to update unit without its user IDN"));
        return false;
    }
    if (w.Instring.startsWith(QLatin1String("Manufacturer"))) {
        w.userIDNFlg = 0;
        w.setServerResponse(w.OldIDN);
    } else {
        w.userIDNFlg = 1;
        w.userIDN = w.Instring;
        w.setServerResponse(w.userIDN);
    }
    return true;
}

bool UnitVerification::readMacAddress()
{
    QByteArray mac = blankBuffer(macDigits);
    w.Er = statusWord(w.lanrpc.mac_address(0, mac.data()));
    w.macaddr = textUpToZero(mac).left(macDigits);
    if (w.Er != 0) {
        w.showError(QStringLiteral("Device MAC address read Error") + numberText(w.Er));
        w.setResults(QStringLiteral("Unable to update unit without a MAC Address"));
        return false;
    }
    return true;
}

// Compares the unit's firmware date (in Instring, the firmware field) with
// the carried firmware's; Program Flash for an older or same-date unit.
void UnitVerification::judgeFirmware()
{
    const double current = leadingNumber(firmwareDateDigits(w.Instring));
    const double carried = product::firmwareDateNumber;
    if (carried > current) {
        w.setResults(QStringLiteral("Current firmware dated ") + numberText(current) + QStringLiteral(" needs updating."));
        w.appendResults(QStringLiteral("New firmware revision date is ") + product::firmwareDate + QStringLiteral("."));
        w.appendResults(QStringLiteral("Please verify that this is the correct unit to be updated."));
        w.appendResults(QStringLiteral("Next press the Program Flash Button to update this unit."));
        w.cmdLdFlash->setEnabled(true);
    } else if (current == carried) {
        w.setResults(QStringLiteral("Current firmware dated ") + numberText(current) +
                     QStringLiteral(" is the same as the new revision date."));
        w.appendResults(QStringLiteral("The current firmware does not need updating."));
        w.appendResults(QStringLiteral("Press Exit to end this program."));
        w.cmdLdFlash->setEnabled(true);
    } else {
        w.setResults(QStringLiteral("Current firmware is newer than this revision date."));
        w.appendResults(QStringLiteral("Press Exit to end this program."));
    }
}
