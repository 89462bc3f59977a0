#include "window/frm1.h"

#include "link/lanrpc_api.h"
#include "window/help_window.h"
#include "window/input_gate.h"
#include "window/library_text.h"
#include "window/product.h"
#include "window/seams.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

static void initResources() { Q_INIT_RESOURCE(reflasher); }

Frm1::Frm1(LanrpcApi &lanrpcApi, Seams &windowSeams, UpdateJournal &updateJournal)
    : lanrpc(lanrpcApi), seams(windowSeams), journal(updateJournal)
{
    initResources();
    inputGate_ = new InputGate(this);
    createControls();
    start();
}

Frm1::~Frm1() = default;

// Window start: runs once, before the window is shown. It calls nothing in
// the library.
void Frm1::start()
{
    const char *pages[] = {"404.html", "501.html", "index.html", "config.html", "confirm.html", "reboot.html",
                           "ARX-Logo.gif"};
    PageCount = 0;
    for (const char *page : pages)
        PageFiles[static_cast<size_t>(PageCount++)] = QString::fromLatin1(page);

    OldIDN.clear();
    SNstring.clear();

    cmdLink->setEnabled(false);
    cmdLdFlash->setEnabled(false);
    cmdReboot->setEnabled(false);
    cmdExit->setEnabled(true);

    lblLinkErr->hide();

    ReadBuf = QString(100, QLatin1Char(' '));
    NL = QStringLiteral("\r\n");

    txtModel->setText(QStringLiteral("Firmware Update for ARX Model ") + product::model);
    txtRev->setText(product::programRevised);

    txtError->clear();
    txtResults->clear();

    UpdateState = 0;

    txtResults->setEnabled(true);
    txtError->setEnabled(false);
    // The error line is empty until a step writes to it; every step hides it
    // when it begins and shows it when it reports.
    txtError->hide();

    connect(Timer2, &QTimer::timeout, this, &Frm1::timer2Due);
    Timer2->start(timer2Period);
}

// Exit: restore the calibration lock if the link step opened it, release the
// link, close the gateway connection, end the program.
void Frm1::cmdExit_Click()
{
    txtError->hide();
    if (Lockstate == 1) {
        CmdStr = QStringLiteral("CAL:LOCK 1");
        DevIO(budlink, CmdStr);
        CmdStr = QStringLiteral("*SAV 0");
        DevIO(budlink, CmdStr);
    }
    if (budlink != 0) {
        lanrpc.destroy_link(budlink);
        budlink = 0;
    }
    lanrpc.disconnectEth488();
    close();
    seams.endProgram();
}

void Frm1::cmdHelp_Click() { cdbHelp->showPage(HelpWindow::defaultTopic()); }

void Frm1::background_DblClick() { cdbHelp->showPage(HelpWindow::contentsPage()); }

void Frm1::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only the window's own background: a double-click on a frame or a
    // control is theirs.
    if (childAt(event->position().toPoint()) == nullptr)
        background_DblClick();
    event->accept();
}

// Keep-alive: an idle link gets one bus-status query per tick; a link that
// carried a command since the last tick is left alone. Nothing is shown.
void Frm1::Timer2_Tick()
{
    if (MsgSentFlg == 0 && budlink != 0) {
        int32_t status = 0;
        Er = statusWord(lanrpc.queryBusStatus(budlink, 1, &status));
    }
    MsgSentFlg = 0;
}

Frm1::Step::Step(Frm1 &frm1) : w(frm1) { ++w.stepDepth_; }

Frm1::Step::~Step()
{
    if (--w.stepDepth_ > 0 || !w.tickHeld_)
        return;
    // The tick held back during the step runs once the handler has returned
    // to the event loop (or is held again if another step has begun by then).
    w.tickHeld_ = false;
    QMetaObject::invokeMethod(&w, [frm1 = &w] { frm1->timer2Due(); }, Qt::QueuedConnection);
}

void Frm1::timer2Due()
{
    if (stepDepth_ > 0) {
        tickHeld_ = true;
        return;
    }
    Timer2_Tick();
}

void Frm1::answerDesktop()
{
    const Step step(*this);
    QCoreApplication::instance()->installEventFilter(inputGate_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(inputGate_);
}

void Frm1::closeEvent(QCloseEvent *event)
{
    if (stepDepth_ > 0)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void Frm1::showError(const QString &line)
{
    txtError->setText(line);
    txtError->show();
    txtError->repaint();
    seams.beep();
}

void Frm1::setResults(const QString &text)
{
    txtResults->setText(text);
    txtResults->repaint();
}

void Frm1::appendResults(const QString &line) { setResults(txtResults->text() + NL + line); }

void Frm1::setServerResponse(const QString &text)
{
    txtSvrResp->setText(text);
    txtSvrResp->repaint();
}

void Frm1::appendServerResponse(const QString &line) { setServerResponse(txtSvrResp->text() + NL + line); }
