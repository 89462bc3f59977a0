// The update's steps one by one against the scripted library: the flash
// images, the web page reload, the revision and identity rewrite, and
// Save + Reboot.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

// The unit's identity before the update. Its revision field gives revisionText() its first full
// stop, which is why the rewrite rows expect "DIAG:REV 01.10".
const QByteArray oldIdn = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
// The identity the unit reports after the update. linkedForRewrite scripts it as the reply to
// DIAG:IDN?, and a successful rewrite stores it in NewIDN.
const QByteArray newIdn = "ARX Electronics,6240, 123456,01.10 Ver 18.06.18";

} // namespace

// QtTest runs every private slot as a test function, with init before it and cleanup after it.
// Each function therefore starts on a new window, a new fake library and new seams, and nothing
// carries over between rows.
class UpdateStepsTest : public QObject, WindowFixture {
    Q_OBJECT

    UpdateSequence &update() { return updater->update; }

    // The state the link step leaves for the rewrite, after the first reboot.
    void linkedForRewrite(int16_t lock, const QString &userIdn)
    {
        // Any nonzero link number stands for a live link. The window tests treat 0 as "no link".
        w->budlink = 102;
        w->OldIDN = QString::fromLatin1(oldIdn);
        w->SNstring = QStringLiteral("123456");
        w->macaddr = QStringLiteral("0080A3C4D5E6");
        w->Lockstate = lock;
        w->userIDN = userIdn;
        // The flag follows the identity text. Only when it is set does the locked row expect a
        // "CAL:IDN" command and a server response showing the user's text.
        w->userIDNFlg = userIdn.isEmpty() ? 0 : 1;
        // The rewrite starts from state 2. Success moves it to 3. A refused MAC write or a failed
        // identity query leaves it at 2.
        w->UpdateState = 2;
        // The rewrite adds its line after this one, joined by "\r\n", so the expected results
        // begin with this text.
        w->setResults(QStringLiteral("UUT relinked - Updating revisions 1"));
        // The reply ends in the newline the unit sends. NewIDN is expected without it, so the
        // rewrite strips it. rewriteIdentityQueryFails changes this entry's readStatus.
        lanrpc->replies[QStringLiteral("DIAG:IDN?")] = {0, 0, newIdn + '\n'};
    }

private slots:
    void init()
    {
        openWindow();
        // The window is shown so that enabling and visibility checks act on a live widget tree.
        w->show();
    }
    // Destroying the updater destroys the window, which is a member of it.
    void cleanup() { closeWindow(); }

    // --- PrgmFlash

    void flashImages()
    {
        // No results are scripted, so every flash_file call succeeds and all three images go out,
        // in this order.
        update().flash.PrgmFlash();
        QCOMPARE(lanrpc->calls, (QStringList{"flash_file -1 M6250ABoot.bin", "flash_file 100 M6240BRelr10.bin",
                                             "flash_file 101 M6295Blank.bin"}));
        // Each image replaces the progress text with its own line. Success then adds the closing
        // line, so only the last image's line remains.
        QCOMPARE(w->txtResults->text(), QStringLiteral("Clearing User Program Sector.\r\nUUT firmware sucessfully updated."));
        QCOMPARE(w->UpdateState, int16_t(2));
        // The one second of sleep happens only on the success path. Every failure row expects
        // none.
        QCOMPARE(seams->slept(), 1.0);
        QCOMPARE(seams->beeps, 0);
        expectErrorLine(QString());
    }

    void flashImageFailures_data()
    {
        // "results" holds one status per flash_file call, taken in order. "calls" is how many
        // calls are made before the sequence stops.
        QTest::addColumn<QList<int>>("results");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QString>("error");
        const QString factory = QStringLiteral("Programming Factory Code Sector with revision 01.10");
        // A non-negative status is printed after a space and a negative one right after its sign,
        // giving "Error 5" and "Error-1".
        QTest::newRow("boot image missing") << QList<int>{5} << 1 << "Programming Boot Sector"
                                            << "Boot Block Program Error 5 File missing or not found";
        QTest::newRow("boot image, negative status") << QList<int>{-1} << 1 << "Programming Boot Sector"
                                                     << "Boot Block Program Error-1 File missing or not found";
        // Only a failure of the second image names its file in the message. The third row's
        // message has no file name.
        QTest::newRow("factory code, transport") << QList<int>{0, 3} << 2 << factory
                                                 << "Program space 0 Program Error 3.  M6240BRelr10.bin file missing "
                                                    "or not found";
        QTest::newRow("blank image, unit status") << QList<int>{0, 0, 7} << 3 << "Clearing User Program Sector."
                                                  << "Program space 1 Program Error 7";
    }
    // Any failing image stops the sequence at once. The progress text keeps that image's line,
    // there is one beep, UpdateState stays at 0, and no sleep is taken.
    void flashImageFailures()
    {
        QFETCH(QList<int>, results);
        QFETCH(int, calls);
        QFETCH(QString, progress);
        QFETCH(QString, error);
        lanrpc->results[QStringLiteral("flash_file")] = results;
        update().flash.PrgmFlash();
        QCOMPARE(lanrpc->calls.size(), calls);
        QCOMPARE(w->txtResults->text(), progress);
        expectErrorLine(error);
        QCOMPARE(seams->beeps, 1);
        QCOMPARE(w->UpdateState, int16_t(0));
        QCOMPARE(seams->slept(), 0.0);
    }

    // Only the low 16 bits of a result count.
    void flashResultWithZeroLowWord()
    {
        // Only the low 16 bits are checked. For example, 0x10000 & 0xFFFF and 0x20000 & 0xFFFF are
        // both 0, so all three images count as written.
        lanrpc->results[QStringLiteral("flash_file")] = {0x10000, 0x20000, 0};
        update().flash.PrgmFlash();
        QCOMPARE(w->UpdateState, int16_t(2));
        expectErrorLine(QString());
    }

    // --- LdHTML

    void webPages()
    {
        // LdHTML is expected to move the state from 0 to 2. Setting 0 here makes that move
        // visible.
        w->UpdateState = 0;
        update().pages.LdHTML();
        // The seven names from PageFiles are joined by ':' in their stored order, with nothing
        // after the last one, and sent in a single flash_webservice call.
        QCOMPARE(lanrpc->calls, QStringList{"flash_webservice 404.html:501.html:index.html:config.html:confirm.html:"
                                            "reboot.html:ARX-Logo.gif"});
        QCOMPARE(w->txtResults->text(),
                 QStringLiteral("Factory HTML pages sucessfully loaded into flash.\r\nUUT firmware sucessfully updated."));
        QCOMPARE(w->UpdateState, int16_t(2));
        // The sleep is three seconds on success and one second on failure (see webPageFailures).
        QCOMPARE(seams->slept(), 3.0);
        expectErrorLine(QString());
    }

    void webPageFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("page file missing") << 5 << "Webservice flash save error 5 - Retry.";
        QTest::newRow("transport") << -1 << "Webservice flash save error-1 - Retry.";
    }
    void webPageFailures()
    {
        QFETCH(int, status);
        QFETCH(QString, error);
        lanrpc->results[QStringLiteral("flash_webservice")] = {status};
        w->UpdateState = 0;
        // The button is enabled first so the test can see a failed page load disable it.
        w->cmdReboot->setEnabled(true);
        update().pages.LdHTML();
        // A failed load writes nothing to the results box. Only the error line shows the status.
        QCOMPARE(w->txtResults->text(), QString());
        expectErrorLine(error);
        QCOMPARE(seams->beeps, 1);
        QVERIFY(!w->cmdReboot->isEnabled());
        QCOMPARE(w->UpdateState, int16_t(0));
        QCOMPARE(seams->slept(), 1.0);
    }

    // --- WrtRev

    void rewrite_data()
    {
        // "waits" is the total number of seconds the rewrite sleeps. The locked row adds the
        // unlock, the relock and their extra saves, which raises it from 0.6 to 0.9.
        QTest::addColumn<int>("lock");
        QTest::addColumn<QString>("userIdn");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<double>("waits");
        QTest::addColumn<QString>("serverResponse");
        // dateText() must produce exactly this text under the German locale that main sets.
        const QString date = QStringLiteral("CAL:DATE 19.06.18");
        // When unlocked, no CAL:LOCK command is sent. With no user identity there is no CAL:IDN,
        // and the server box shows the unit's own identity reply.
        QTest::newRow("unlocked, default identity")
            << 0 << "" << QStringList{"DIAG:REV 01.10", "DIAG:SN 123456", "*SAV 0", "DIAG:IDN?", date, "*SAV 0"} << 0.6
            << QString::fromLatin1(newIdn);
        // When locked, the unit is unlocked first and relocked last, and each change is followed
        // by "*SAV 0". The user's identity is written after the query, and it is what the server
        // box shows.
        QTest::newRow("locked, user identity")
            << 1 << "Bench 3 gateway"
            << QStringList{"CAL:LOCK 0", "DIAG:REV 01.10", "DIAG:SN 123456",  "*SAV 0",     "DIAG:IDN?",
                           "CAL:IDN Bench 3 gateway", "*SAV 0", date, "CAL:LOCK 1", "*SAV 0"}
            << 0.9 << "Bench 3 gateway";
    }
    void rewrite()
    {
        QFETCH(int, lock);
        QFETCH(QString, userIdn);
        QFETCH(QStringList, commands);
        QFETCH(double, waits);
        QFETCH(QString, serverResponse);
        linkedForRewrite(int16_t(lock), userIdn);
        // The confirmed digits differ from the offered ones in their last digit. This lets the
        // test tell that macaddr was replaced, not just kept.
        lanrpc->mac = "0080A3C4D5E7"; // the digits the unit confirms
        // The keep-alive tick skips its query while this flag is 1. Starting from 0 shows that the
        // rewrite's traffic sets it.
        w->MsgSentFlg = 0;

        update().rewrite.WrtRev();

        QCOMPARE(lanrpc->commands(), commands);
        // The MAC address is written by exactly one mac_address call, with argument 1.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("mac_address")), QStringList{"mac_address 1"});
        // The MAC address goes out as its 12 digits and a terminator; the
        // confirmed digits replace it.
        QVERIFY(lanrpc->offered.contains(QByteArray("0080A3C4D5E6") + '\0'));
        QCOMPARE(w->macaddr, QStringLiteral("0080A3C4D5E7"));
        QCOMPARE(w->NewIDN, QString::fromLatin1(newIdn));
        QCOMPARE(w->txtSvrResp->text(), serverResponse);
        QCOMPARE(w->txtResults->text(),
                 QStringLiteral("UUT relinked - Updating revisions 1\r\nThe IDN message has been updated"));
        QCOMPARE(w->UpdateState, int16_t(3));
        QCOMPARE(w->MsgSentFlg, int16_t(1));
        // The sleeps are sums of fractional seconds, which are not exact in double, so they are
        // compared with a tolerance.
        QVERIFY(qAbs(seams->slept() - waits) < 1e-9);
        expectErrorLine(QString());
    }

    // Worked rule from these rows: if the first full stop is at index 2 or later, the two
    // characters before it plus ".10" are returned. For example, "02.07" gives "02.10" and "AR.X"
    // gives "AR.10". A stop at index 0 or 1, no stop at all, or an empty text gives "01.10".
    void revisionTexts_data()
    {
        QTest::addColumn<QString>("oldIdn");
        QTest::addColumn<QString>("revision");
        QTest::newRow("revision field 01.09") << QString::fromLatin1(oldIdn) << "01.10";
        QTest::newRow("revision field 02.07") << "ARX Electronics,6240, 123456,02.07 Ver 17.11.02" << "02.10";
        QTest::newRow("first stop in the date") << "ARX Electronics,6240, 123456,Ver 17.11.02" << "17.10";
        QTest::newRow("no full stop") << "ARX Electronics,6240, 123456,Ver 171102" << "01.10";
        QTest::newRow("full stop first") << ".ARX" << "01.10";
        QTest::newRow("full stop second") << "A.RX" << "01.10";
        QTest::newRow("full stop third") << "AR.X" << "AR.10";
        QTest::newRow("empty") << "" << "01.10";
    }
    void revisionTexts()
    {
        QFETCH(QString, oldIdn);
        QFETCH(QString, revision);
        QCOMPARE(RevisionRewrite::revisionText(oldIdn), revision);
    }

    // The MAC write comes after DIAG:SN and before the first "*SAV 0". A refused write therefore
    // leaves only the first three commands sent, and no identity is read.
    void rewriteMacWriteRefused()
    {
        linkedForRewrite(1, QString());
        lanrpc->results[QStringLiteral("mac_address")] = {5};
        update().rewrite.WrtRev();
        QCOMPARE(lanrpc->commands(), (QStringList{"CAL:LOCK 0", "DIAG:REV 01.10", "DIAG:SN 123456"}));
        expectErrorLine(QStringLiteral("Device MAC address write Error 5"));
        QCOMPARE(seams->beeps, 1);
        // The state stays at 2 and NewIDN stays empty, because the rewrite stops before the
        // identity query.
        QCOMPARE(w->UpdateState, int16_t(2));
        QCOMPARE(w->NewIDN, QString());
    }

    void rewriteIdentityQueryFails()
    {
        linkedForRewrite(1, QStringLiteral("Bench 3 gateway"));
        w->NewIDN = QStringLiteral("before");
        // operator[] reaches the reply entry that linkedForRewrite created, and only its read
        // status is changed.
        lanrpc->replies[QStringLiteral("DIAG:IDN?")].readStatus = 2;
        w->MsgSentFlg = 0;
        update().rewrite.WrtRev();
        QCOMPARE(lanrpc->commands(),
                 (QStringList{"CAL:LOCK 0", "DIAG:REV 01.10", "DIAG:SN 123456", "*SAV 0", "DIAG:IDN?"}));
        // The error line names the command that failed.
        expectErrorLine(QStringLiteral("Device Read Error 2 CmdStr$= DIAG:IDN?"));
        QCOMPARE(w->UpdateState, int16_t(2));
        // A failed query leaves the previous NewIDN untouched.
        QCOMPARE(w->NewIDN, QStringLiteral("before"));
        // The flag is set even though the rewrite fails, because the commands already sent count
        // as traffic.
        QCOMPARE(w->MsgSentFlg, int16_t(1));
    }

    // A failing command the identity does not depend on is shown and the
    // rewrite goes on.
    void rewriteGoesOnAfterOtherFailures()
    {
        linkedForRewrite(0, QString());
        // The date command is scripted to fail. All six commands of the unlocked path still go out
        // and the state still reaches 3, with one beep for the shown failure.
        lanrpc->replies[QStringLiteral("CAL:DATE ") + update().rewrite.dateText()] = {4, 0, {}};
        update().rewrite.WrtRev();
        QCOMPARE(lanrpc->commands().size(), 6);
        QCOMPARE(w->UpdateState, int16_t(3));
        QCOMPARE(seams->beeps, 1);
    }

    // --- Save + Reboot

    void saveAndReboot_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("linkEnabled");
        // The link button is re-enabled only when the box held a server name before the reboot,
        // even though the box is emptied in both rows.
        QTest::newRow("box held an address") << "192.168.0.254" << true;
        QTest::newRow("box was empty") << "" << false;
    }
    void saveAndReboot()
    {
        QFETCH(QString, box);
        QFETCH(bool, linkEnabled);
        w->combSrvrs->setEditText(box);
        // The link button starts disabled, so that re-enabling it is visible.
        w->cmdLink->setEnabled(false);
        w->cmdLdFlash->setEnabled(true);
        w->cmdReboot->setEnabled(true);
        w->budlink = 102;

        update().saveReboot.cmdReboot_Click();

        // The save comes first, then the reboot, then the channel is closed.
        QCOMPARE(lanrpc->calls, (QStringList{"commit_config", "reboot", "disconnectEth488"}));
        QCOMPARE(w->txtResults->text(), QStringLiteral("Changes saved\r\n"
                                                       "Rebooting the unit now. Wait for the RDY LED to come back on\r\n"
                                                       "Find and relink to the unit to complete the update process\r\n"
                                                       "DO NOT EXIT THIS PROGRAM UNTIL TOLD TO DO SO"));
        // The link number is cleared, and the box is emptied, so the operator has to find and
        // relink the unit.
        QCOMPARE(w->budlink, 0);
        QCOMPARE(w->combSrvrs->currentText(), QString());
        QCOMPARE(w->cmdLink->isEnabled(), linkEnabled);
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QVERIFY(!w->cmdReboot->isEnabled());
        QVERIFY(w->cmdExit->isEnabled());
        QCOMPARE(w->Er, int16_t(0));
        expectErrorLine(QString());
    }

    void saveAndRebootFailures_data()
    {
        QTest::addColumn<QList<int>>("commit");
        QTest::addColumn<QList<int>>("reboot");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("er");
        // A failed save stops before the reboot and keeps the earlier results text. A failed
        // reboot has already shown "Changes saved".
        QTest::newRow("channel closed") << QList<int>{6} << QList<int>{} << QStringList{"commit_config"} << "before"
                                        << "Device failed to save changes, Error 6" << 6;
        QTest::newRow("reboot refused") << QList<int>{} << QList<int>{-1} << QStringList{"commit_config", "reboot"}
                                        << "Changes saved" << "Device failed to reboot, Error-1" << -1;
    }
    void saveAndRebootFailures()
    {
        QFETCH(QList<int>, commit);
        QFETCH(QList<int>, reboot);
        QFETCH(QStringList, calls);
        QFETCH(QString, results);
        QFETCH(QString, error);
        QFETCH(int, er);
        // An empty list lets that command succeed. This is how the reboot row gets past
        // commit_config.
        lanrpc->results[QStringLiteral("commit_config")] = commit;
        lanrpc->results[QStringLiteral("reboot")] = reboot;
        w->setResults(QStringLiteral("before"));
        w->combSrvrs->setEditText(QStringLiteral("192.168.0.254"));
        w->cmdLdFlash->setEnabled(true);
        w->budlink = 102;

        update().saveReboot.cmdReboot_Click();

        QCOMPARE(lanrpc->calls, calls);
        QCOMPARE(w->txtResults->text(), results);
        expectErrorLine(error);
        QCOMPARE(seams->beeps, 1);
        // Er holds the failing status, and the link, the flash button and the server box are left
        // as they were.
        QCOMPARE(w->Er, int16_t(er));
        QCOMPARE(w->budlink, 102);
        QVERIFY(w->cmdLdFlash->isEnabled());
        QCOMPARE(w->combSrvrs->currentText(), QStringLiteral("192.168.0.254"));
    }
};

// The rewrite's date is the host's short date form: this test runs with a
// German locale, whose short form is day.month.two-digit year.
int main(int argc, char **argv)
{
    // The variable is set before the QApplication exists, so Qt's system locale is read from it.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication application(argc, argv);
    UpdateStepsTest test;
    // qExec runs each private slot, with init and cleanup around every function and every data
    // row.
    return QTest::qExec(&test, argc, argv);
}

#include "update_steps_test.moc"
