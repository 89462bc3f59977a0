// frm1 itself: window start, the controls as laid out, Exit, the keep-alive
// tick, Delay and help.
#include "window_fixture.h"
#include "window/desktop_seams.h"
#include "window/help_window.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <ctime>
#include <memory>

namespace {
// Counts the paint events of the widget it watches.
class PaintCounter final : public QObject {
public:
    // The count lives with the caller and must outlive the filter.
    explicit PaintCounter(int *count) : count_(count) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++*count_;
        // The base filter returns false, so the paint still reaches the widget after being
        // counted.
        return QObject::eventFilter(watched, event);
    }

private:
    int *count_;
};
} // namespace

// init opens the window but does not show it. Tests that need a shown window show it themselves.
class WindowTest : public QObject, WindowFixture {
    Q_OBJECT


private slots:
    void init()
    {
        openWindow();
    }
    void cleanup() { closeWindow(); }

    void startSetsTextsButtonsAndState()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("6240  Auto Update Program"));
        QCOMPARE(w->txtModel->text(), QStringLiteral("Firmware Update for ARX Model 6240"));
        QCOMPARE(w->txtRev->text(), QStringLiteral("Revised 06-19-2018"));
        QCOMPARE(w->txtResults->text(), QString());
        QCOMPARE(w->txtError->text(), QString());
        QVERIFY(w->txtError->isHidden());
        QVERIFY(!w->txtError->isEnabled());
        QVERIFY(w->txtResults->isEnabled());
        QVERIFY(w->lblLinkErr->isHidden());

        QVERIFY(w->cmdFindSrvrs->isEnabled());
        QVERIFY(!w->cmdLink->isEnabled());
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QVERIFY(!w->cmdReboot->isEnabled());
        QVERIFY(w->cmdHelp->isEnabled());
        QVERIFY(w->cmdExit->isEnabled());

        // ReadBuf starts as 100 spaces.
        QCOMPARE(w->ReadBuf, QString(100, QLatin1Char(' ')));
        QCOMPARE(w->NL, QStringLiteral("\r\n"));
        QCOMPARE(w->UpdateState, int16_t(0));
        // PageCount matches the seven names checked below, which LdHTML joins into its
        // flash_webservice call.
        QCOMPARE(w->PageCount, int16_t(7));
        const QStringList pages{"404.html",    "501.html",    "index.html",  "config.html",
                                "confirm.html", "reboot.html", "ARX-Logo.gif"};
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(w->PageFiles[size_t(i)], pages[i]);

        // The keep-alive timer runs from the start, every 64000 milliseconds, whether or not a
        // link exists. Its tick decides for itself whether to query.
        QVERIFY(w->Timer2->isActive());
        QCOMPARE(w->Timer2->interval(), 64000);
        QVERIFY(lanrpc->calls.isEmpty()); // nothing reaches the library until the operator acts
    }

    void stateHasItsWidths()
    {
        // These are compile-time checks, so a wrong width stops the build rather than failing a
        // test. The 16-bit fields are the ones that keep only the low word of a status.
        static_assert(std::is_same_v<decltype(UpdaterState::Er), int16_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::Lockstate), int16_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::UpdateState), int16_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::budlink), int32_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::Linknum), int32_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::LinknumI), int32_t>);
        static_assert(std::is_same_v<decltype(UpdaterState::PageCount), int16_t>);
    }

    void controlsAreLaidOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QRect>("twips");
        // name, parent, caption, tool tip, left/top/width/height in twips
        auto row = [](const char *name, const char *parent, const char *caption, const char *tip, QRect twips) {
            // Each row is named after its control, so a failure names the control.
            QTest::newRow(name) << name << parent << caption << tip << twips;
        };
        row("txtModel", "frm1", "Firmware Update for ARX Model 6240", "", {1440, 0, 4935, 375});
        row("frmCtlrAddr", "frm1", "lanrpc Servers", "", {240, 960, 5895, 915});
        row("cmdFindSrvrs", "frmCtlrAddr", "Find Server", "Scans for lanrpc Services (Interfaces aka Controllers)",
            {120, 240, 1095, 492});
        row("combSrvrs", "frmCtlrAddr", "",
            "Select a found server or enter a server name before creating server link", {1440, 360, 2895, 315});
        row("cmdLink", "frmCtlrAddr", "Select and Create Link", "Creates lanrpc link to selected server",
            {4440, 240, 1215, 495});
        row("frm6295", "frm1", "Server Response", "Displays ", {240, 2040, 5415, 1575});
        row("txtSvrResp", "frm6295", "", "", {240, 240, 4935, 1005});
        row("frmSetup", "frm1", "    Setup", "", {5880, 2760, 1215, 1815});
        row("cmdLdFlash", "frmSetup", "Prgm  Flash", "Loads file into User Flash area", {240, 360, 735, 495});
        row("cmdReboot", "frmSetup", "Save +  Reboot", "Commits program to flash", {240, 1080, 735, 495});
        row("frmResults", "frm1", "Progress Window", "", {240, 3720, 5415, 1815});
        row("txtResults", "frmResults", "", "Displays command and device responses.", {240, 240, 4935, 1335});
        row("txtError", "frm1", "", "", {240, 360, 8055, 375});
        row("txtRev", "frm1", "Revised 06-19-2018", "", {4200, 6000, 2055, 240});
        row("cmdHelp", "frm1", "Help", "Displays help file", {6840, 1320, 1380, 375});
        row("cmdExit", "frm1", "Exit", "Exits the program", {6840, 5880, 1400, 375});
        row("lblLinkErr", "frm1", "Warning -Link Lost", "", {6240, 840, 2055, 375});
        row("ImageARX", "frm1", "", "", {5880, 4800, 2340, 765});
    }
    void controlsAreLaidOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QString, caption);
        QFETCH(QString, tip);
        QFETCH(QRect, twips);
        // findChild searches the whole tree by object name, not just direct children.
        auto *control = w->findChild<QWidget *>(name);
        QVERIFY(control);
        // Controls inside a frame must have that frame as their direct parent. Their geometry is
        // then relative to the frame, not to the window.
        QCOMPARE(control->parentWidget()->objectName(), parent);
        QCOMPARE(control->toolTip(), tip);
        // Fifteen twips make one pixel, and each value is rounded. For example, cmdFindSrvrs at
        // 120, 240, 1095, 492 twips becomes 8, 16, 73, 33 pixels, since 492/15 = 32.8 rounds to
        // 33.
        const QRect pixels(qRound(twips.x() / 15.0), qRound(twips.y() / 15.0), qRound(twips.width() / 15.0),
                           qRound(twips.height() / 15.0));
        QCOMPARE(control->geometry(), pixels);
        QString text;
        // The caption is read from whichever kind the control is. A control of none of these kinds
        // keeps an empty text, which is what the rows with an empty caption expect.
        if (auto *button = qobject_cast<QAbstractButton *>(control))
            text = button->text();
        else if (auto *frame = qobject_cast<QGroupBox *>(control))
            text = frame->title();
        else if (auto *line = qobject_cast<QLineEdit *>(control))
            text = line->text();
        else if (auto *label = qobject_cast<QLabel *>(control))
            text = label->text();
        QCOMPARE(text, caption);
    }

    void windowHasItsSizeIconColoursAndPicture()
    {
        QCOMPARE(w->size(), QSize(570, 434)); // 8550 x 6510 twips
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->lblLinkErr->palette().color(QPalette::WindowText), QColor(Qt::red));
        // The model box is painted with the menu palette's window colour rather than a normal edit
        // background.
        QCOMPARE(w->txtModel->palette().color(QPalette::Base), QApplication::palette("QMenu").color(QPalette::Window));
        QVERIFY(w->txtModel->font().bold());
        QCOMPARE(w->txtModel->font().pointSizeF(), 9.75);
        QVERIFY(w->ImageARX->hasScaledContents());
        QCOMPARE(w->ImageARX->pixmap().size(), QSize(847, 275));
        QCOMPARE(w->ImageARX->pixmap().depth(), 32); // loaded from a 24-bit picture into a display pixmap
        // The disabled error line keeps the colours of an enabled one.
        const QPalette error = w->txtError->palette();
        QCOMPARE(error.color(QPalette::Disabled, QPalette::Text), error.color(QPalette::Active, QPalette::Text));
    }

    // Every caption fits its control at the chosen font: buttons wrap onto
    // lines inside their bevel, one-line texts and frame titles fit their width.
    void captionsFit()
    {
        // Each wrapping button must fit its word-wrapped caption inside captionRect, the area
        // within its bevel.
        for (WrapButton *button : w->findChildren<WrapButton *>()) {
            const QRect room = button->captionRect();
            const QRect needed =
                button->fontMetrics().boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, button->text());
            QVERIFY2(room.contains(needed), qPrintable(button->objectName()));
        }
        for (QLineEdit *line : {w->txtModel, w->txtRev}) {
            const QFontMetrics metrics(line->font());
            // The four pixels leave room for the line edit's frame, so the text does not touch it.
            QVERIFY2(metrics.horizontalAdvance(line->text()) < line->width() - 4, qPrintable(line->objectName()));
            QVERIFY2(metrics.height() <= line->height(), qPrintable(line->objectName()));
        }
        for (QGroupBox *frame : w->findChildren<QGroupBox *>())
            QVERIFY2(frame->fontMetrics().horizontalAdvance(frame->title()) < frame->width() - 16,
                     qPrintable(frame->objectName()));
        QVERIFY(w->lblLinkErr->fontMetrics().horizontalAdvance(w->lblLinkErr->text()) < w->lblLinkErr->width());
        // "Select and Create Link" needs two lines at this width, as on a desktop button.
        const QFontMetrics metrics = w->cmdLink->fontMetrics();
        const QRect room = w->cmdLink->captionRect();
        // Being wider than the room forces at least two lines, and a height under three line
        // spacings allows at most two.
        QVERIFY(metrics.horizontalAdvance(w->cmdLink->text()) > room.width());
        QVERIFY(metrics.boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, w->cmdLink->text()).height() <
                3 * metrics.lineSpacing());
    }

    void tabKeyFollowsTheTabOrder()
    {
        // Everything enabled, so that only the order (and the two skipped boxes) counts.
        for (QWidget *control : {(QWidget *)w->cmdLink, (QWidget *)w->cmdLdFlash, (QWidget *)w->cmdReboot,
                                 (QWidget *)w->txtError})
            control->setEnabled(true);
        // Hidden widgets take no focus, so the error line is shown for the tab chain to reach it.
        w->txtError->show();
        w->show();
        // Key events move focus only in the active window.
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->cmdExit->setFocus();
        QStringList visited;
        // Eleven presses visit ten controls and come back to the first, which shows that the chain
        // closes on itself.
        for (int i = 0; i < 11; ++i) {
            QWidget *focus = QApplication::focusWidget();
            while (focus && focus->objectName().isEmpty())
                focus = focus->parentWidget(); // the box's own line edit belongs to combSrvrs
            visited << (focus ? focus->objectName() : QString());
            // The key goes to the widget that really has focus, not to the named ancestor recorded
            // above.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(visited, (QStringList{"cmdExit", "txtResults", "txtError", "cmdHelp", "cmdLink", "combSrvrs",
                                       "cmdFindSrvrs", "txtSvrResp", "cmdReboot", "cmdLdFlash", "cmdExit"}));
    }

    void exitRestoresLockReleasesAndEnds_data()
    {
        QTest::addColumn<int>("lockstate");
        QTest::addColumn<int>("budlink");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<int>("beeps");
        QTest::newRow("unlocked, linked") << 0 << 7 << QStringList{"destroy_link 7", "disconnectEth488"} << 0;
        QTest::newRow("unlocked, no link") << 0 << 0 << QStringList{"disconnectEth488"} << 0;
        // "written" below checks what the two writes carry.
        QTest::newRow("locked, linked")
            << 1 << 7
            << QStringList{"device_write 7 8", "device_write 7 8", "destroy_link 7", "disconnectEth488"} << 0;
        // Without a link both lock commands are refused; each failure is shown and the exit goes on.
        QTest::newRow("locked, no link")
            << 1 << 0 << QStringList{"device_write 0 8", "device_write 0 8", "disconnectEth488"} << 2;
    }
    void exitRestoresLockReleasesAndEnds()
    {
        QFETCH(int, lockstate);
        QFETCH(int, budlink);
        QFETCH(QStringList, calls);
        QFETCH(int, beeps);
        w->Lockstate = int16_t(lockstate);
        w->budlink = budlink;
        w->show();
        // A real mouse click goes through the button's clicked handling, not a direct slot call.
        QTest::mouseClick(w->cmdExit, Qt::LeftButton);
        QCOMPARE(lanrpc->calls, calls);
        if (lockstate == 1)
            QCOMPARE(lanrpc->written, (QByteArrayList{"CAL:LOCK 1\n", "*SAV 0\n"}));
        QCOMPARE(seams->beeps, beeps);
        // The link number is zero after exit in every row, including when there was no link.
        QCOMPARE(w->budlink, 0);
        // Exactly one application ending is requested through the seams.
        QCOMPARE(seams->endings, 1);
        QVERIFY(!w->isVisible());
    }

    void keepAliveTick_data()
    {
        QTest::addColumn<int>("budlink");
        QTest::addColumn<int>("msgSent");
        QTest::addColumn<bool>("queries");
        // The tick queries the bus only with a link and with no traffic since the previous tick.
        QTest::newRow("idle link") << 9 << 0 << true;
        QTest::newRow("link used since the last tick") << 9 << 1 << false;
        QTest::newRow("no link") << 0 << 0 << false;
        QTest::newRow("no link, flag set") << 0 << 1 << false;
    }
    void keepAliveTick()
    {
        QFETCH(int, budlink);
        QFETCH(int, msgSent);
        QFETCH(bool, queries);
        w->budlink = budlink;
        w->MsgSentFlg = int16_t(msgSent);
        // The slot is called directly, so no timer wait is needed.
        w->Timer2_Tick();
        QCOMPARE(lanrpc->calls, queries ? QStringList{QStringLiteral("queryBusStatus 9 1")} : QStringList{});
        // Every tick clears the flag, so the next tick queries again if there is no new traffic.
        QCOMPARE(w->MsgSentFlg, int16_t(0));
    }

    void tickAfterCommandWaitsOneTick()
    {
        w->budlink = 9;
        w->CmdStr = QStringLiteral("CAL:LOCK 0");
        // A command through DevIO sets MsgSentFlg. The first tick only clears it, and the second
        // one queries.
        w->DevIO(w->budlink, w->CmdStr);
        // The DevIO traffic is cleared so that only tick calls remain to be checked.
        lanrpc->calls.clear();
        w->Timer2_Tick();
        QVERIFY(lanrpc->calls.isEmpty());
        w->Timer2_Tick();
        QCOMPARE(lanrpc->calls, QStringList{QStringLiteral("queryBusStatus 9 1")});
    }

    void failedTickOnlyLeavesItsStatus()
    {
        w->budlink = 9;
        // 0x10003 & 0xFFFF is 3, so Er becomes 3. A failed tick neither shows an error nor beeps.
        lanrpc->results[QStringLiteral("queryBusStatus")] = {0x10003}; // only the low 16 bits count
        w->Timer2_Tick();
        QCOMPARE(w->Er, int16_t(3));
        QVERIFY(w->txtError->isHidden());
        QCOMPARE(seams->beeps, 0);
    }

    void timerDrivesTheTick()
    {
        w->budlink = 9;
        // A 5 ms interval makes the tick fall due quickly. QTRY_VERIFY keeps the event loop
        // running until the call appears or the macro's timeout expires.
        w->Timer2->setInterval(5);
        QTRY_VERIFY(!lanrpc->callsOf(QStringLiteral("queryBusStatus")).isEmpty());
    }

    void delayWaitsOnTheClockInShortSleeps_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("seconds");
        QTest::newRow("half a second") << 1000.0 << 0.5;
        // This row starts 0.2 s before a 86400-second day ends, so the one-second wait spans that
        // boundary.
        QTest::newRow("across midnight") << 86399.8 << 1.0;
        QTest::newRow("nothing") << 5.0 << 0.0;
    }
    void delayWaitsOnTheClockInShortSleeps()
    {
        QFETCH(double, start);
        QFETCH(double, seconds);
        seams->now = start;
        w->Delay(seconds);
        QVERIFY(seams->now - start >= seconds);
        // The wait may overshoot the asked time by at most one slice of 10 ms, plus a small
        // margin.
        QVERIFY(seams->now - start < seconds + 0.011);
        // Every sleep slice is positive and no longer than 10 ms. The "nothing" row may take no
        // slices at all.
        for (double slice : seams->sleeps)
            QVERIFY(slice > 0 && slice <= 0.01);
    }

    // With the desktop clock: the wait lasts and costs next to no processor
    // time; the keep-alive tick that falls due meanwhile does not run inside
    // the step, but once, after it.
    void delayOnTheRealClockSleepsAndHoldsTheTick()
    {
        DesktopSeams desktop;
        // This is a second Updater on the desktop clock. It shares the fake library, so its
        // queries appear in the same call list.
        Updater real(*lanrpc, desktop, journal->journal);
        real.frm1.budlink = 9;
        real.frm1.MsgSentFlg = 0;
        // A 1 ms interval makes several ticks fall due during the 0.3 s wait.
        real.frm1.Timer2->start(1);
        {
            // While this guard lives, a step is under way. The tick is held back until the guard
            // is gone and the event loop runs again.
            const Frm1::Step step(real.frm1);
            const double begin = desktop.monotonicSeconds();
            const std::clock_t cpuBegin = std::clock();
            real.frm1.Delay(0.3);
            const double cpu = double(std::clock() - cpuBegin) / CLOCKS_PER_SEC;
            QVERIFY(desktop.monotonicSeconds() - begin >= 0.3);
            // std::clock measures processor time. Staying under half of the 0.3 s wait shows that
            // the wait sleeps rather than spins.
            QVERIFY2(cpu < 0.15, qPrintable(QString::number(cpu)));
            // The timer is stopped so that only the tick already held can run afterwards.
            real.frm1.Timer2->stop();
            QVERIFY(lanrpc->callsOf(QStringLiteral("queryBusStatus")).isEmpty());
        }
        QVERIFY(lanrpc->callsOf(QStringLiteral("queryBusStatus")).isEmpty());
        QCoreApplication::processEvents();
        // Only one query runs, although many 1 ms intervals passed during the wait.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("queryBusStatus")).size(), 1);
    }

    // A click and a key that reach the window during a wait are not acted
    // upon, then or afterwards; the window repaints meanwhile.
    void inputDuringAWaitIsDiscarded()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Pending paints from showing the window are handled before counting starts, so the count
        // covers only paints during the wait.
        QCoreApplication::processEvents();
        int paints = 0;
        PaintCounter counter(&paints);
        w->txtRev->installEventFilter(&counter);
        const QPoint centre = w->cmdFindSrvrs->rect().center();
        const QPoint global = w->cmdFindSrvrs->mapToGlobal(centre);
        int sleeps = 0;
        // The hook runs on every sleep slice. Only the first one posts input, so each event is
        // posted once.
        seams->duringSleep = [&] {
            if (sleeps++ != 0)
                return;
            for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(w->cmdFindSrvrs, new QMouseEvent(type, QPointF(centre), QPointF(global),
                                                                              Qt::LeftButton, Qt::LeftButton,
                                                                              Qt::NoModifier));
            for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(w->cmdFindSrvrs, new QKeyEvent(type, Qt::Key_Space, Qt::NoModifier, " "));
            // Changing the text schedules a repaint of txtRev, which the filter counts.
            w->txtRev->setText(QStringLiteral("changed during the wait"));
        };
        w->Delay(0.05);
        QVERIFY(paints > 0); // the box was painted again before the wait ended
        QCoreApplication::processEvents();
        // The event loop runs again after the wait. Input that had only been held back would act
        // now, and none must reach the library.
        QTest::qWait(20);
        QVERIFY(lanrpc->calls.isEmpty());
        QCOMPARE(w->txtResults->text(), QString());
        QVERIFY(w->txtError->isHidden());
    }

    // The same click with no wait under way is a click: the test above
    // shows something.
    void inputOutsideAWaitIsAClick()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QPoint centre = w->cmdFindSrvrs->rect().center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(w->cmdFindSrvrs,
                                        new QMouseEvent(type, QPointF(centre), QPointF(w->cmdFindSrvrs->mapToGlobal(centre)),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::processEvents();
        // Exactly one server search shows that a click outside a wait is handled.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("findLanrpcServer")).size(), 1);
    }

    // During a step the window refuses to close, also when asked during a
    // wait; afterwards it closes.
    void closingIsRefusedDuringAStep()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        {
            const Frm1::Step step(*w);
            // close() returns false and the window stays open while the step guard lives.
            QVERIFY(!w->close());
            // A close event is posted during the wait, and it must be refused as well.
            seams->duringSleep = [&] { QCoreApplication::postEvent(w, new QCloseEvent); };
            w->Delay(0.02);
            QVERIFY(w->isVisible());
        }
        seams->duringSleep = nullptr;
        // Once the guard is gone, closing succeeds.
        QVERIFY(w->close());
    }

    // The desktop's boxes: title, text, no icon, the first button the
    // default, and Escape taken as the negative answer.
    void desktopBoxesAnswerByButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("answer");
        using B = Seams::Buttons;
        using A = Seams::Answer;
        QTest::newRow("message, Enter") << int(B::Ok) << int(Qt::Key_Return) << int(A::Ok);
        QTest::newRow("OK/Cancel, Enter") << int(B::OkCancel) << int(Qt::Key_Return) << int(A::Ok);
        QTest::newRow("OK/Cancel, Escape") << int(B::OkCancel) << int(Qt::Key_Escape) << int(A::Cancel);
        QTest::newRow("Yes/No, Enter") << int(B::YesNo) << int(Qt::Key_Return) << int(A::Yes);
        QTest::newRow("Yes/No, Escape") << int(B::YesNo) << int(Qt::Key_Escape) << int(A::No);
    }
    void desktopBoxesAnswerByButton()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(int, answer);
        QString title, text;
        bool iconless = false;
        // ask blocks in the box's modal loop. A zero-time timer fires inside that loop, finds the
        // box and answers it by key.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            text = box->text();
            iconless = box->icon() == QMessageBox::NoIcon;
            QTest::keyClick(box, Qt::Key(key));
        });
        DesktopSeams desktop;
        const auto given = desktop.ask(QStringLiteral("Title"), QStringLiteral("Text"), Seams::Buttons(buttons));
        QCOMPARE(int(given), answer);
        QCOMPARE(title, QStringLiteral("Title"));
        QCOMPARE(text, QStringLiteral("Text"));
        QVERIFY(iconless);
    }

    // The desktop's list of choices has nothing chosen and no default:
    // Return leaves it open, Escape closes it without a choice, and only a
    // picked entry can be taken.
    void desktopChoiceHasNoDefault_data()
    {
        QTest::addColumn<int>("row");    // picked before the last key; -1: none
        QTest::addColumn<int>("lastKey");
        QTest::addColumn<int>("chosen");
        QTest::newRow("Return, then Escape") << -1 << int(Qt::Key_Escape) << -1;
        QTest::newRow("the second picked, then taken") << 1 << 0 << 1;
    }
    void desktopChoiceHasNoDefault()
    {
        QFETCH(int, row);
        QFETCH(int, lastKey);
        QFETCH(int, chosen);
        bool openAfterReturn = false;
        bool takeDisabled = false;
        bool noneSelected = false;
        int defaults = -1;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            auto *list = box ? box->findChild<QListWidget *>() : nullptr;
            // Without a list the flags stay false, so the checks after choose fail instead of the
            // handler crashing.
            if (list == nullptr)
                return;
            noneSelected = list->selectedItems().isEmpty();
            defaults = 0;
            QPushButton *take = nullptr;
            for (QPushButton *button : box->findChildren<QPushButton *>()) {
                // Every push button in the dialog is counted, and none may be the default, so
                // Return has nothing to press.
                defaults += button->isDefault() ? 1 : 0;
                if (button->text() == QStringLiteral("Finish the chosen update"))
                    take = button;
            }
            takeDisabled = take != nullptr && !take->isEnabled();
            // With no default button, Return on the list must leave the dialog open.
            QTest::keyClick(list, Qt::Key_Return);
            openAfterReturn = box->isVisible();
            if (row >= 0 && take != nullptr) {
                list->setCurrentRow(row);
                QTest::mouseClick(take, Qt::LeftButton);
            } else {
                // If the take button was not found, Escape closes the dialog so that choose
                // returns. Otherwise the row's own last key is sent.
                QTest::keyClick(box, Qt::Key(row >= 0 ? Qt::Key_Escape : lastKey));
            }
        });
        DesktopSeams desktop;
        // choose returns the index of the picked entry, or -1 when the dialog closes without a
        // choice.
        QCOMPARE(desktop.choose(QStringLiteral("Unfinished update"), QStringLiteral("Text"),
                                QStringList{QStringLiteral("first"), QStringLiteral("second")}),
                 chosen);
        QCOMPARE(defaults, 0);
        QVERIFY(noneSelected);
        QVERIFY(openAfterReturn);
        QVERIFY(takeDisabled);
    }

    void helpButtonShowsTheDefaultTopic()
    {
        w->show();
        QTest::mouseClick(w->cmdHelp, Qt::LeftButton);
        QVERIFY(w->cdbHelp->isVisible());
        QCOMPARE(w->cdbHelp->currentPage(), HelpWindow::defaultTopic());
        QCOMPARE(w->cdbHelp->currentTitle(), QStringLiteral("Updating a unit"));
        QVERIFY(lanrpc->calls.isEmpty());
    }

    void doubleClickOnBackgroundShowsContents()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // A frame counts as a control, so a double click on it must not open help.
        QTest::mouseDClick(w->frmSetup, Qt::LeftButton, {}, QPoint(5, 100)); // a frame is not the background
        QVERIFY(!w->cdbHelp->isVisible());
        const QPoint background(w->width() - 10, w->height() / 2 + 20);
        // A point with no child under it is the window's own background.
        QCOMPARE(w->childAt(background), nullptr);
        QTest::mouseDClick(w, Qt::LeftButton, {}, background);
        QVERIFY(w->cdbHelp->isVisible());
        QCOMPARE(w->cdbHelp->currentPage(), HelpWindow::contentsPage());
        QCOMPARE(w->cdbHelp->currentTitle(), QStringLiteral("Contents"));
    }

    // Every help page is shipped, has a title, and every link in it leads to a shipped page.
    void helpPagesAreCompleteAndLinked()
    {
        QTextBrowser browser;
        const QStringList pages{"contents.html", "updating.html", "buttons.html", "messages.html"};
        for (const QString &page : pages) {
            const QUrl url(QStringLiteral("qrc:/help/") + page);
            browser.setSource(url);
            QVERIFY2(!browser.documentTitle().isEmpty(), qPrintable(page));
            const QString html = browser.document()->toHtml();
            // The pattern captures every href target. It is static, so it is compiled once for all
            // pages.
            static const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\""));
            for (auto match = link.globalMatch(html); match.hasNext();) {
                const QString target = match.next().captured(1);
                // Links are checked as names relative to the help resource folder, through Qt's
                // ":/" resource path.
                QVERIFY2(QFile::exists(QStringLiteral(":/help/") + target), qPrintable(page + " -> " + target));
            }
        }
    }
};

// Unlike the update steps test, this one runs without setting a locale.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
