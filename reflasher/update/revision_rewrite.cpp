#include "update/revision_rewrite.h"

#include "link/lanrpc_api.h"
#include "update/identity_proof.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"

#include <QLineEdit>
#include <QLocale>

namespace {
constexpr qsizetype macDigits = 12;
constexpr double settleTime = 0.3; // seconds after each save of the identity
} // namespace

QString RevisionRewrite::revisionText(const QString &oldIdn)
{
    const qsizetype stop = oldIdn.indexOf(QLatin1Char('.'));
    if (stop < 2)
        return product::firmwareRevision;
    return oldIdn.mid(stop - 2, 3) + QStringLiteral("10");
}

QString RevisionRewrite::dateText() const { return QLocale::system().toString(w.seams.today(), QLocale::ShortFormat); }

void RevisionRewrite::send(const QString &command)
{
    w.CmdStr = command;
    w.DevIO(w.budlink, w.CmdStr);
}

// Sends macaddr and takes back the digits the unit confirms. The buffer
// always has room for the 12 digits and the terminator the library writes.
bool RevisionRewrite::writeMacAddress()
{
    QByteArray digits = libraryText(w.macaddr.left(macDigits));
    digits.append(blankBuffer(macDigits - digits.size()));
    w.Er = statusWord(w.lanrpc.mac_address(1, digits.data()));
    w.macaddr = textUpToZero(digits);
    if (w.Er != 0) {
        w.showError(QStringLiteral("Device MAC address write Error") + numberText(w.Er));
        return false;
    }
    return true;
}

// A command whose failure would leave the unit without its own identity:
// when it fails, the rewrite stops with a line that names what was not
// written, in place of DevIO's (which has beeped already).
bool RevisionRewrite::sent(const QString &command, const QString &notDone)
{
    send(command);
    if (w.Er == 0)
        return true;
    w.txtError->setText(notDone + QStringLiteral(", Error") + numberText(w.Er));
    w.txtError->repaint();
    w.MsgSentFlg = 1;
    return false;
}

// The unit's identity right after the rewrite must carry what was written;
// a unit that took a command without acting on it shows it here.
bool RevisionRewrite::readBackProved(const QString &revision)
{
    const IdentityFault fault = identityFault(w.Instring, w.SNstring, revision);
    if (fault == IdentityFault::None)
        return true;
    w.showError(faultName(fault) + QStringLiteral(" not correct after the rewrite"));
    w.appendResults(QStringLiteral("Instring$= ") + w.Instring);
    w.MsgSentFlg = 1;
    return false;
}

void RevisionRewrite::WrtRev()
{
    if (w.Lockstate == 1 && !sent(QStringLiteral("CAL:LOCK 0"), QStringLiteral("Calibration lock not opened")))
        return;
    const QString revision = revisionText(w.OldIDN);
    if (!sent(QStringLiteral("DIAG:REV ") + revision, QStringLiteral("Revision not written")) ||
        !sent(QStringLiteral("DIAG:SN ") + w.SNstring, QStringLiteral("Serial number not written")))
        return;
    if (!writeMacAddress())
        return;
    send(QStringLiteral("*SAV 0"));

    send(QStringLiteral("DIAG:IDN?"));
    if (w.Er == 0) {
        w.NewIDN = w.Instring;
        if (!readBackProved(revision))
            return;
        w.setServerResponse(w.userIDNFlg == 1 ? w.userIDN : w.Instring);
        w.appendResults(QStringLiteral("The IDN message has been updated"));
        if (w.userIDNFlg == 1) {
            if (!sent(QStringLiteral("CAL:IDN ") + w.userIDN, QStringLiteral("User IDN not written")))
                return;
            send(QStringLiteral("*SAV 0"));
            w.Delay(settleTime);
        }
        send(QStringLiteral("CAL:DATE ") + dateText());
        w.Delay(settleTime);
        if (w.Lockstate == 1)
            send(QStringLiteral("CAL:LOCK 1"));
        send(QStringLiteral("*SAV 0"));
        w.Delay(settleTime);
        w.UpdateState = 3;
    }
    w.MsgSentFlg = 1;
}
