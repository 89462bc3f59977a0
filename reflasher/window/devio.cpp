// DevIO: the one way the updater talks to the unit's command interpreter.
#include "window/frm1.h"

#include "link/lanrpc_api.h"
#include "window/library_text.h"
#include "window/number_text.h"

#include <QLineEdit>

namespace {
constexpr int32_t writeEnd = 8;            // the last byte goes with END
constexpr int32_t readToTermChar = 128;    // stop at the termination character
constexpr char lineFeed = 10;
} // namespace

void Frm1::DevIO(const int32_t &link, const QString &command)
{
    txtError->hide();
    const QByteArray wire = libraryText(command + QChar(lineFeed));
    Er = statusWord(lanrpc.device_write(link, writeEnd, wire.constData()));
    if (Er != 0) {
        showError(QStringLiteral("device Write Error") + numberText(Er) + QStringLiteral(" CmdStr$= ") + command);
        return;
    }
    txtError->hide();
    MsgSentFlg = 1;
    if (!command.contains(QLatin1Char('?')))
        return;

    Instring = ReadBuf;
    QByteArray buffer = libraryText(Instring);
    int32_t count = static_cast<int32_t>(buffer.size());
    Er = statusWord(lanrpc.device_read(link, readToTermChar, buffer.data(), &count, lineFeed));
    Instring = wholeBuffer(buffer);
    if (Er != 0) {
        showError(QStringLiteral("Device Read Error") + numberText(Er) + QStringLiteral(" CmdStr$= ") + command);
        return;
    }
    MsgSentFlg = 1;
    // Trailing blanks first, over the whole buffer; then the cut at the line feed.
    qsizetype end = Instring.size();
    while (end > 0 && Instring[end - 1] == QLatin1Char(' '))
        --end;
    Instring.truncate(end);
    const qsizetype lf = Instring.indexOf(QChar(lineFeed));
    if (lf >= 0)
        Instring.truncate(lf);
}
