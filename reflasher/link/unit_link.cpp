/*
 * Makes the two links to a unit at the factory address. It releases any earlier link, checks the
 * address in the server box, links to that host, checks that the interface name holds "inst", then
 * makes a second link on the same connection, whose id becomes budlink. cmdLink_Click goes on to
 * UnitVerification; Relink repeats the links after a reboot, with pauses and fewer messages.
 * Status, results and errors all pass through Frm1.
 */
#include "link/unit_link.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace {
constexpr qsizetype interfaceNameRoom = 32;
}

UnitLink::UnitLink(Frm1 &frm1) : w(frm1), verification_(frm1)
{
    QObject::connect(w.cmdLink, &QPushButton::clicked, &w, [this] {
        const Frm1::Step step(w);
        cmdLink_Click();
    });
}

void UnitLink::releaseLink()
{
    // A budlink of 0 means no link; resetting it makes a second release do nothing.
    if (w.budlink != 0) {
        w.lanrpc.destroy_link(w.budlink);
        w.budlink = 0;
    }
}

void UnitLink::cmdLink_Click()
{
    w.txtError->hide();
    w.setServerResponse(QString());
    // The gateway connection is always closed and opened afresh.
    releaseLink();
    // The link is destroyed before the connection it runs on is closed.
    w.lanrpc.disconnectEth488();

    // Stored in SrvrIP so that makeLinks' "Link created to" line names it; Relink uses a local and
    // leaves SrvrIP as it was.
    w.SrvrIP = w.combSrvrs->currentText();
    if (w.SrvrIP.isEmpty()) {
        w.showError(QStringLiteral("No server selected - Select server and Retry"));
        return;
    }
    if (!isFactoryAddress(w.SrvrIP))
        return;
    if (!makeLinks(w.SrvrIP, false))
        return;
    verification_.verify();
}

void UnitLink::Relink()
{
    w.txtError->hide();
    w.setServerResponse(QString());
    releaseLink();
    // Relink pauses around closing the connection, which cmdLink_Click does not.
    w.Delay(0.5);
    w.lanrpc.disconnectEth488();
    w.Delay(0.5);

    const QString address = w.combSrvrs->currentText();
    if (address.isEmpty()) {
        w.showError(QStringLiteral("No server IP in combSrvrs.text"));
        return;
    }
    if (!isFactoryAddress(address))
        return;
    makeLinks(address, true);
}

// Only the factory address, exactly; any other text gets the message box.
bool UnitLink::isFactoryAddress(const QString &address)
{
    // An exact comparison: surrounding blanks or any other spelling of the address fail.
    if (address == product::factoryAddress)
        return true;
    w.seams.message(QStringLiteral("Wrong IP address to start update process"),
                    QStringLiteral("Use LAN Reset button to reset IP adress to 192.168.0.254 before starting this update"));
    w.seams.beep();
    return false;
}

// The first link with the unit's address, the interface name check, the
// second link on the connection the first one opened.
bool UnitLink::makeLinks(const QString &host, bool relinking)
{
    const QByteArray hostText = libraryText(host);
    // The first link's id goes to Linknum and never becomes budlink.
    w.Er = statusWord(w.lanrpc.create_link(hostText.constData(), 0, 0, 0, &w.Linknum));
    if (w.Er != 0) {
        w.showError(QStringLiteral("Create interface link error") + numberText(w.Er) + QStringLiteral(" - Retry"));
        return false;
    }
    w.lblLinkErr->hide();
    if (!relinking)
        w.setResults(QStringLiteral("Link created to ") + w.SrvrIP);

    QByteArray name = blankBuffer(interfaceNameRoom);
    w.Er = statusWord(w.lanrpc.interface_name(0, name.data()));
    if (w.Er != 0) {
        w.showError(QStringLiteral("Interface name query error") + numberText(w.Er) + QStringLiteral(" - Retry"));
        return false;
    }
    // Any name containing "inst" passes, for example "inst0" or "inst1". When relinking, a failure
    // here shows nothing and leaves budlink at 0.
    if (!textUpToZero(name).contains(QLatin1String("inst"))) {
        if (!relinking) {
            w.setResults(QStringLiteral("Alert!  Interface name not inst0"));
            w.seams.beep();
        }
        return false;
    }

    // An empty host text makes the second link on the connection the first link opened.
    const QByteArray sameConnection = libraryText(QString());
    w.Er = statusWord(w.lanrpc.create_link(sameConnection.constData(), 0, 0, 0, &w.LinknumI));
    if (w.Er != 0) {
        w.showError(QStringLiteral("Create link to inst0 error") + numberText(w.Er) + QStringLiteral(" - Retry"));
        return false;
    }
    if (relinking)
        w.appendResults(QStringLiteral("Link created to inst0"));
    else
        w.setResults(QStringLiteral("Link created to inst0"));
    // Set only after both links succeed, so a non-zero budlink means both were made.
    w.MsgSentFlg = 1;
    w.budlink = w.LinknumI;
    return true;
}
