/*
 * Handles the Save + Reboot button: it commits the unit's configuration, reboots it, then drops
 * the link and leaves only Exit enabled until the operator finds and relinks to the unit.
 */
#include "update/save_reboot.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>

SaveReboot::SaveReboot(Frm1 &frm1) : w(frm1)
{
    // Each click runs inside a Frm1::Step held for the whole of cmdReboot_Click.
    QObject::connect(w.cmdReboot, &QPushButton::clicked, &w, [this] {
        const Frm1::Step step(w);
        cmdReboot_Click();
    });
}

void SaveReboot::cmdReboot_Click()
{
    w.txtError->hide();
    // The save comes first, and a failure returns before reboot is sent, so the unit is never
    // rebooted without its changes committed.
    w.Er = statusWord(w.lanrpc.commit_config());
    if (w.Er != 0) {
        w.showError(QStringLiteral("Device failed to save changes, Error") + numberText(w.Er));
        return;
    }
    w.setResults(QStringLiteral("Changes saved"));

    w.Er = statusWord(w.lanrpc.reboot());
    if (w.Er != 0) {
        w.showError(QStringLiteral("Device failed to reboot, Error") + numberText(w.Er));
        return;
    }
    w.setResults(QStringLiteral("Changes saved"));
    w.appendResults(QStringLiteral("Rebooting the unit now. Wait for the RDY LED to come back on"));
    w.appendResults(QStringLiteral("Find and relink to the unit to complete the update process"));
    w.appendResults(QStringLiteral("DO NOT EXIT THIS PROGRAM UNTIL TOLD TO DO SO"));

    // The channels are closed and Link, Flash and Reboot disabled before the link id is cleared,
    // so nothing can be sent to a unit that is going down.
    w.lanrpc.disconnectEth488();
    w.cmdLink->setEnabled(false);
    w.cmdLdFlash->setEnabled(false);
    w.cmdReboot->setEnabled(false);
    w.cmdExit->setEnabled(true);
    // A change of the box's text enables cmdLink again.
    w.combSrvrs->setEditText(QString());
    // The unit is rebooting and the library has closed its channels: the
    // link ids are simply dropped.
    w.budlink = 0;
}
