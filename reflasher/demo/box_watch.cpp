/*
 * Turns changes of the window's three report boxes into calls of the report function. The results
 * and server-response boxes report on each textChanged. The error line reports on text changes and
 * also on being shown or hidden, seen through an event filter. Its last reported visibility and
 * text are kept, so a repeat of the same state is not reported.
 */
#include "demo/box_watch.h"

#include "window/frm1.h"
#include "window/text_box.h"

#include <QEvent>
#include <QLineEdit>

BoxWatch::BoxWatch(Frm1 &frm1, Report report) : w(frm1), report_(std::move(report))
{
    connect(w.txtResults, &QPlainTextEdit::textChanged, this, [this] { report_(Box::Results, w.txtResults->text()); });
    connect(w.txtSvrResp, &QPlainTextEdit::textChanged, this,
            [this] { report_(Box::ServerResponse, w.txtSvrResp->text()); });
    connect(w.txtError, &QLineEdit::textChanged, this, [this] { errorLineChanged(); });
    // ShowToParent and HideToParent come from show() and hide(), which textChanged does not
    // signal; without the filter a line that appears or vanishes with unchanged text would go
    // unreported.
    w.txtError->installEventFilter(this);
}

bool BoxWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == w.txtError && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        errorLineChanged();
    return QObject::eventFilter(watched, event);
}

// Reported when the line appears, disappears, or shows another text; not
// for a text set while it is hidden.
void BoxWatch::errorLineChanged()
{
    const bool visible = !w.txtError->isHidden();
    const QString shown = visible ? w.txtError->text() : QString();
    if (visible == errorVisible_ && shown == errorShown_)
        return;
    errorVisible_ = visible;
    errorShown_ = shown;
    report_(Box::Error, shown);
}
