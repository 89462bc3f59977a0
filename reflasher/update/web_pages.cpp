/*
 * Loads the page table into the unit's flash in one library call and reports progress in the
 * results box. Success shows only through UpdateState becoming 2, which the update sequence reads
 * after setting it to 0 itself.
 */
#include "update/web_pages.h"

#include "link/lanrpc_api.h"
#include "window/frm1.h"
#include "window/library_text.h"
#include "window/number_text.h"
#include "window/wrap_button.h"

#include <QStringList>

#include <algorithm>

QString WebPages::nameList() const
{
    // A negative PageCount gives no names, and one larger than the table stops at its end. With
    // the seven pages start() fills, the list runs 404.html:501.html:...:ARX-Logo.gif.
    const qsizetype count = std::clamp<qsizetype>(w.PageCount, 0, static_cast<qsizetype>(w.PageFiles.size()));
    QStringList names;
    for (qsizetype i = 0; i < count; ++i)
        names.append(w.PageFiles[static_cast<size_t>(i)]);
    return names.join(QLatin1Char(':'));
}

void WebPages::LdHTML()
{
    w.setResults(QStringLiteral("UUT Firmware sucessfully programmed - starting HTML file load."));
    w.Delay(1);
    w.setResults(QStringLiteral("Loading factory HTML pages into flash."));

    const QByteArray list = libraryText(nameList());
    w.Er = statusWord(w.lanrpc.flash_webservice(list.constData()));
    if (w.Er != 0) {
        w.setResults(QString());
        w.showError(QStringLiteral("Webservice flash save error") + numberText(w.Er) + QStringLiteral(" - Retry."));
        // UpdateState keeps the 0 the caller set, so the update sequence reports the load error
        // and stops.
        w.cmdReboot->setEnabled(false);
        return;
    }
    w.setResults(QStringLiteral("Factory HTML pages sucessfully loaded into flash."));
    w.Delay(1);
    w.UpdateState = 2;
    w.appendResults(QStringLiteral("UUT firmware sucessfully updated."));
    w.Delay(1);
}
