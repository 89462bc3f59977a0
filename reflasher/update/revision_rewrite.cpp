#include "update/revision_rewrite.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/product.h"
#include "window/seams.h"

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

void RevisionRewrite::WrtRev()
{
    if (w.Lockstate == 1)
        send(QStringLiteral("CAL:LOCK 0"));
    send(QStringLiteral("DIAG:REV ") + revisionText(w.OldIDN));
    send(QStringLiteral("DIAG:SN ") + w.SNstring);
    if (!writeMacAddress())
        return;
    send(QStringLiteral("*SAV 0"));

    send(QStringLiteral("DIAG:IDN?"));
    if (w.Er == 0) {
        w.NewIDN = w.Instring;
        w.setServerResponse(w.userIDNFlg == 1 ? w.userIDN : w.Instring);
        w.appendResults(QStringLiteral("The IDN message has been updated"));
        if (w.userIDNFlg == 1) {
            send(QStringLiteral("CAL:IDN ") + w.userIDN);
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
