// Select and Create Link, the check of the unit, and Relink, against the
// scripted library: the address rule, every link failure, and the verdicts.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

// Exercises Link and Relink of the reflasher window against the scripted library and the fake
// seams. Each test scripts lanrpc (unit replies, queued export results, interface name), presses
// Link or calls Relink, then compares the window's fields and texts with the calls, commands,
// boxes and beeps the fakes recorded. init opens and shows the window before every test, and
// cleanup closes it afterwards. Data-driven tests take their rows from the _data slot of the same
// name.
const QByteArray olderUnit = "ARX Electronics,6240, 123456,Ver 17.11.02";
// The dates are the digits of the unit's "Ver 17.11.02" joined (171102) and of the new revision
// (180618); the one-digit-month row builds its text from this one by replacing 171102.
const QString needsUpdating = QStringLiteral("Current firmware dated  171102 needs updating.\r\n"
                                             "New firmware revision date is 180618.\r\n"
                                             "Please verify that this is the correct unit to be updated.\r\n"
                                             "Next press the Program Flash Button to update this unit.");
// Expected by the two no-serial rows: one IDN lacks the comma before "Ver", the other has the
// five-digit field 12345.
const QString noSerial = QStringLiteral("Alert!  No serial number found in the IDN string.\r\n"
                                        "This unit cannot be updated by this program.");
// Appended to the shown response once the MAC is read; the digits are the fake's default mac.
const QString mac = QStringLiteral("\r\nMac Address = 0080A3C4D5E6");
// Same text as setUnit's default user identity. With it, the response shows the IDN; with any
// other text, the response shows that text instead (row "user-defined identity").
const QString defaultUserIdn = QStringLiteral("Manufacturer,Model,Serial,Firmware");

} // namespace

// Private inheritance from WindowFixture supplies w, lanrpc, seams, updater, openWindow,
// closeWindow and expectErrorLine.
class LinkTest : public QObject, WindowFixture {
    Q_OBJECT


    void linkTo(const QString &address)
    {
        // The address rule is judged on this edit text, so a trailing blank counts against it.
        w->combSrvrs->setEditText(address);
        QTest::mouseClick(w->cmdLink, Qt::LeftButton);
    }

private slots:
    void init()
    {
        openWindow();
        w->show();
    }
    void cleanup() { closeWindow(); }

    void verdicts_data()
    {
        QTest::addColumn<QByteArray>("idn");
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QByteArray>("userIdn");
        QTest::addColumn<QString>("results");
        QTest::addColumn<bool>("programmable");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("serverResponse");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("beeps");
        QTest::addColumn<int>("updateState");

        const QByteArray dflt = defaultUserIdn.toLatin1();
        // The three queries in the order a check makes them; a locked unit gets the unlock command
        // after CAL:LOCK?.
        const QStringList all{"DIAG:IDN?", "CAL:LOCK?", "CAL:IDN?"};
        const QString sameDate = QStringLiteral("Current firmware dated  180618 is the same as the new revision date.\r\n"
                                                "The current firmware does not need updating.\r\n"
                                                "Press Exit to end this program.");
        const QString newer = QStringLiteral("Current firmware is newer than this revision date.\r\n"
                                             "Press Exit to end this program.");
        // Streams the values in the order the columns were added, and QFETCH reads them back by
        // name and type.
        auto row = [&](const char *name, const QByteArray &idn, const QByteArray &lock, const QByteArray &userIdn,
                       const QString &results, bool programmable, const QString &serial, const QString &response,
                       const QStringList &commands, int beeps, int updateState) {
            QTest::newRow(name) << idn << lock << userIdn << results << programmable << serial << response
                                << commands << beeps << updateState;
        };
        row("older firmware", olderUnit, "0", dflt, needsUpdating, true, "123456", olderUnit + mac, all, 0, 1);
        row("same date", "ARX Electronics,6240, 123456,Ver 18.06.18", "0", dflt, sameDate, true, "123456",
            "ARX Electronics,6240, 123456,Ver 18.06.18" + mac, all, 0, 1);
        row("newer firmware", "ARX Electronics,6240, 123456,Ver 18.07.01", "0", dflt, newer, false, "123456",
            "ARX Electronics,6240, 123456,Ver 18.07.01" + mac, all, 0, 1);
        row("one-digit month joins unpadded", "ARX Electronics,6240, 123456,Ver 18.6.18", "0", dflt,
            QString(needsUpdating).replace("171102", "18618"), true, "123456",
            "ARX Electronics,6240, 123456,Ver 18.6.18" + mac, all, 0, 1);
        // The serial is the last seven characters of the field: "SN-0001234567" gives 1234567.
        row("long serial field keeps its last seven", "ARX Electronics,6240,SN-0001234567,Ver 17.11.02", "0", dflt,
            needsUpdating, true, "1234567", "ARX Electronics,6240,SN-0001234567,Ver 17.11.02" + mac, all, 0, 1);
        // A foreign maker stops the check after the identity query, with UpdateState 0, no alert
        // text and no response shown.
        row("identity not from the maker", "Other Instruments,6240, 123456,Ver 17.11.02", "0", dflt,
            "Link created to inst0", false, "", "", {"DIAG:IDN?"}, 0, 0);
        // A leading blank appends the not-ARX alert and the IDN, yet the state still reaches 1 and
        // nothing else is queried.
        row("maker text not at the start", " ARX Electronics,6240, 123456,Ver 17.11.02", "0", dflt,
            "Link created to inst0\r\nALERT-Unit is not an ARX product\r\nIDN = ARX Electronics,6240, 123456,Ver "
            "17.11.02",
            false, "", "", {"DIAG:IDN?"}, 0, 1);
        // A different model runs all three queries but beeps twice and shows the IDN without a MAC
        // line.
        row("not a 6240", "ARX Electronics,6250, 123456,Ver 17.11.02", "0", dflt,
            "Alert!  Linked server is not an 6240\r\nRelink to another server or Exit this program.", false, "",
            "ARX Electronics,6250, 123456,Ver 17.11.02", all, 2, 1);
        row("user-defined identity", olderUnit, "0", "Bench 3 gateway", needsUpdating, true, "123456",
            "Bench 3 gateway" + mac, all, 0, 1);
        // A lock value of 1 adds CAL:LOCK 0 before the user identity query.
        row("locked unit", olderUnit, "1", dflt, needsUpdating, true, "123456", olderUnit + mac,
            {"DIAG:IDN?", "CAL:LOCK?", "CAL:LOCK 0", "CAL:IDN?"}, 0, 1);
        // With no comma before "Ver", the serial field is missing: one beep, and Program Flash
        // stays off.
        row("no serial number: two commas", "ARX Electronics,6240, 123456 Ver 17.11.02", "0", dflt, noSerial, false,
            "", "ARX Electronics,6240, 123456 Ver 17.11.02" + mac, all, 1, 1);
        row("no serial number: short field", "ARX Electronics,6240,12345,Ver 17.11.02", "0", dflt, noSerial, false,
            "", "ARX Electronics,6240,12345,Ver 17.11.02" + mac, all, 1, 1);
    }
    void verdicts()
    {
        QFETCH(QByteArray, idn);
        QFETCH(QByteArray, lock);
        QFETCH(QByteArray, userIdn);
        QFETCH(QString, results);
        QFETCH(bool, programmable);
        QFETCH(QString, serial);
        QFETCH(QString, serverResponse);
        QFETCH(QStringList, commands);
        QFETCH(int, beeps);
        QFETCH(int, updateState);
        lanrpc->setUnit(idn, lock, userIdn);

        linkTo(QStringLiteral("192.168.0.254"));

        QCOMPARE(w->txtResults->text(), results);
        QCOMPARE(w->cmdLdFlash->isEnabled(), programmable);
        QCOMPARE(w->SNstring, serial);
        QCOMPARE(w->txtSvrResp->text(), serverResponse);
        QCOMPARE(lanrpc->commands(), commands);
        QCOMPARE(seams->beeps, beeps);
        QCOMPARE(w->UpdateState, int16_t(updateState));
        QVERIFY(w->txtError->isHidden());
        QCOMPARE(w->budlink, 102); // the second link carries the commands
        // The fake numbers links from 101 on success: 101 is the first link and 102 the second.
        QCOMPARE(w->Linknum, 101);
        QCOMPARE(w->LinknumI, 102);
        // These four calls lead every check: the second link is made with an empty host after the
        // interface name query.
        QCOMPARE(lanrpc->calls.mid(0, 4), (QStringList{"disconnectEth488", "create_link '192.168.0.254' 0 0 0",
                                                      "interface_name 0", "create_link '' 0 0 0"}));
        // OldIDN is compared only for rows that reach state 1.
        if (updateState == 1)
            QCOMPARE(w->OldIDN, QString::fromLatin1(idn));
    }

    // A locked unit with a user identity; the link must keep the lock state, the user identity and
    // its flag, the MAC and the sent flag for the update.
    void linkCapturesWhatTheUpdateNeeds()
    {
        lanrpc->setUnit(olderUnit, "1", "Bench 3 gateway");
        linkTo(QStringLiteral("192.168.0.254"));
        QCOMPARE(w->Lockstate, int16_t(1));
        QCOMPARE(w->userIDNFlg, int16_t(1));
        QCOMPARE(w->userIDN, QStringLiteral("Bench 3 gateway"));
        QCOMPARE(w->macaddr, QStringLiteral("0080A3C4D5E6"));
        QCOMPARE(w->MsgSentFlg, int16_t(1));
        // The name and MAC buffers as handed over: blanks and a terminating zero.
        QVERIFY(lanrpc->offered.contains(QByteArray(32, ' ') + '\0'));
        QVERIFY(lanrpc->offered.contains(QByteArray(12, ' ') + '\0'));
        // One MAC read per link, for direction 0.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("mac_address")), QStringList{"mac_address 0"});
    }

    void sameUnitAgainStopsSilently()
    {
        // The leading blank makes the first link end with the maker alert; linking the same unit
        // again stops after the identity query, with no alert and no beep.
        lanrpc->setUnit(" ARX Electronics,6240, 123456,Ver 17.11.02");
        linkTo(QStringLiteral("192.168.0.254"));
        // Cleared so that commands() shows only what the second click wrote.
        lanrpc->written.clear();
        linkTo(QStringLiteral("192.168.0.254"));
        QCOMPARE(lanrpc->commands(), QStringList{"DIAG:IDN?"});
        QCOMPARE(w->txtResults->text(), QStringLiteral("Link created to inst0"));
        QCOMPARE(seams->beeps, 0);
        // The first link of the second click released the link of the first.
        QVERIFY(lanrpc->calls.contains(QStringLiteral("destroy_link 102")));
    }

    void addressRule_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("another address") << "192.168.0.7";
        QTest::newRow("trailing blank") << "192.168.0.254 ";
        QTest::newRow("host name") << "gateway6240";
    }
    void addressRule()
    {
        QFETCH(QString, address);
        // A stale link id, which the refusal must release (destroy_link 55) and reset to 0.
        w->budlink = 55;
        linkTo(address);
        QCOMPARE(seams->boxes.size(), 1);
        QCOMPARE(seams->boxes[0].title, QStringLiteral("Wrong IP address to start update process"));
        QCOMPARE(seams->boxes[0].text,
                 QStringLiteral("Use LAN Reset button to reset IP adress to 192.168.0.254 before starting this update"));
        QCOMPARE(seams->boxes[0].buttons, Seams::Buttons::Ok);
        QCOMPARE(seams->beeps, 1);
        // The old link is released and the connection closed before the rule applies.
        QCOMPARE(lanrpc->calls, (QStringList{"destroy_link 55", "disconnectEth488"}));
        QCOMPARE(w->budlink, 0);
    }

    void emptyBox()
    {
        // Enabled by hand so that the click is handled with an empty box.
        w->cmdLink->setEnabled(true); // as after a search that found nobody
        linkTo(QString());
        expectErrorLine(QStringLiteral("No server selected - Select server and Retry"));
        QCOMPARE(seams->beeps, 1);
        // Only the disconnect reaches the library; no link is attempted.
        QCOMPARE(lanrpc->calls, QStringList{"disconnectEth488"});
    }

    void linkFailures_data()
    {
        // Results queued per create_link call, 0 once the queue is empty: {0, 15} lets the first
        // link succeed and fails the second.
        QTest::addColumn<QList<int>>("createLink");
        QTest::addColumn<int>("nameStatus");
        QTest::addColumn<QString>("line");
        QTest::newRow("first link") << QList<int>{3} << 0 << "Create interface link error 3 - Retry";
        // For -1 the expected text has no blank before the number, unlike "error 3".
        QTest::newRow("first link, -1") << QList<int>{-1} << 0 << "Create interface link error-1 - Retry";
        QTest::newRow("interface name") << QList<int>{} << 6 << "Interface name query error 6 - Retry";
        QTest::newRow("second link") << QList<int>{0, 15} << 0 << "Create link to inst0 error 15 - Retry";
    }
    void linkFailures()
    {
        QFETCH(QList<int>, createLink);
        QFETCH(int, nameStatus);
        QFETCH(QString, line);
        lanrpc->results[QStringLiteral("create_link")] = createLink;
        lanrpc->results[QStringLiteral("interface_name")] = {nameStatus};
        linkTo(QStringLiteral("192.168.0.254"));
        expectErrorLine(line);
        // Every failure beeps once, leaves budlink 0, writes no command and keeps Program Flash
        // off.
        QCOMPARE(seams->beeps, 1);
        QCOMPARE(w->budlink, 0);
        QVERIFY(lanrpc->written.isEmpty());
        QVERIFY(!w->cmdLdFlash->isEnabled());
    }

    void interfaceNameWithoutInst()
    {
        lanrpc->interfaceName = "gpib0";
        linkTo(QStringLiteral("192.168.0.254"));
        QCOMPARE(w->txtResults->text(), QStringLiteral("Alert!  Interface name not inst0"));
        QCOMPARE(seams->beeps, 1);
        QCOMPARE(w->budlink, 0);
        // A name other than inst0 stops the link before the second create_link.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("create_link")).size(), 1);
    }

    void lostLinkWarningHiddenAfterLink()
    {
        w->lblLinkErr->show();
        linkTo(QStringLiteral("192.168.0.254"));
        QVERIFY(w->lblLinkErr->isHidden());
    }

    void macReadFailure()
    {
        lanrpc->setUnit(olderUnit);
        lanrpc->results[QStringLiteral("mac_address")] = {6};
        linkTo(QStringLiteral("192.168.0.254"));
        expectErrorLine(QStringLiteral("Device MAC address read Error 6"));
        // The MAC read fails after the unit's queries; the link stays at 102 even though the
        // update is blocked.
        QCOMPARE(w->txtResults->text(), QStringLiteral("Unable to update unit without a MAC Address"));
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QCOMPARE(w->budlink, 102); // the link stays
    }

    void identityQueryFailure()
    {
        lanrpc->setUnit(olderUnit);
        // Status 15 on the identity read ends the check at once: nothing else is written, and
        // UpdateState stays 0.
        lanrpc->replies[QStringLiteral("DIAG:IDN?")].readStatus = 15;
        linkTo(QStringLiteral("192.168.0.254"));
        expectErrorLine(QStringLiteral("Device Read Error 15 CmdStr$= DIAG:IDN?"));
        QCOMPARE(lanrpc->commands(), QStringList{"DIAG:IDN?"});
        QCOMPARE(w->UpdateState, int16_t(0));
    }

    // A failed lock query leaves no number: the lock counts as off.
    void lockQueryFailure()
    {
        lanrpc->setUnit(olderUnit, "1");
        // The lock reply fails, so the scripted "1" is never read and no unlock is sent.
        lanrpc->replies[QStringLiteral("CAL:LOCK?")].readStatus = 15;
        linkTo(QStringLiteral("192.168.0.254"));
        QCOMPARE(w->Lockstate, int16_t(0));
        QVERIFY(!lanrpc->commands().contains(QStringLiteral("CAL:LOCK 0")));
    }

    // Without the user identity reply there is no telling whether the unit
    // carries one; the stale text must not be taken for it.
    void userIdentityQueryFailure()
    {
        lanrpc->setUnit(olderUnit, "1");
        // The fake returns writeStatus for a scripted command, so writing CAL:IDN? fails with 4.
        lanrpc->replies[QStringLiteral("CAL:IDN?")].writeStatus = 4;
        linkTo(QStringLiteral("192.168.0.254"));
        expectErrorLine(QStringLiteral("device Write Error 4 CmdStr$= CAL:IDN?"));
        QCOMPARE(w->txtResults->text(), QStringLiteral("Unable to update unit without its user IDN"));
        // The flag and text stay cleared and the MAC is never read, so Program Flash stays off.
        QCOMPARE(w->userIDNFlg, int16_t(0));
        QCOMPARE(w->userIDN, QString());
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QVERIFY(lanrpc->callsOf(QStringLiteral("mac_address")).isEmpty());
    }

    void relink()
    {
        w->budlink = 55;
        // Text shown before Relink, to check that Relink appends its line rather than replacing
        // it.
        w->setResults(QStringLiteral("Server found - relinking"));
        w->combSrvrs->setEditText(QStringLiteral("192.168.0.254"));
        const double before = seams->now;
        updater->link.Relink();
        QCOMPARE(w->txtResults->text(), QStringLiteral("Server found - relinking\r\nLink created to inst0"));
        QCOMPARE(w->budlink, 102);
        QCOMPARE(w->MsgSentFlg, int16_t(1));
        QVERIFY(lanrpc->written.isEmpty()); // no check of the unit
        // The stale link is destroyed first; then come the same disconnect and two links as in a
        // Link click, and no query of the unit.
        QCOMPARE(lanrpc->calls, (QStringList{"destroy_link 55", "disconnectEth488", "create_link '192.168.0.254' 0 0 0",
                                             "interface_name 0", "create_link '' 0 0 0"}));
        QVERIFY(seams->now - before >= 1.0); // half a second before and after the disconnect
    }

    void relinkFailures_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QByteArray>("interfaceName");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<int>("boxes");
        QTest::addColumn<int>("beeps");
        // Each row fails at a different stage: the empty box before any link, the other address at
        // the address rule's Ok box, and the name without inst after the first link.
        QTest::newRow("empty box") << "" << QByteArray("inst0") << "No server IP in combSrvrs.text" << 0 << 1;
        QTest::newRow("other address") << "192.168.0.7" << QByteArray("inst0") << "" << 1 << 1;
        QTest::newRow("name without inst") << "192.168.0.254" << QByteArray("gpib0") << "" << 0 << 0;
    }
    void relinkFailures()
    {
        QFETCH(QString, box);
        QFETCH(QByteArray, interfaceName);
        QFETCH(QString, errorLine);
        QFETCH(int, boxes);
        QFETCH(int, beeps);
        lanrpc->interfaceName = interfaceName;
        w->combSrvrs->setEditText(box);
        w->setResults(QStringLiteral("progress"));
        updater->link.Relink();
        // Every failure leaves no link, Er 0 and the results text as it was, so the progress shown
        // before Relink survives.
        QCOMPARE(w->budlink, 0);
        QCOMPARE(w->Er, int16_t(0));
        QCOMPARE(w->txtResults->text(), QStringLiteral("progress"));
        QCOMPARE(seams->boxes.size(), boxes);
        QCOMPARE(seams->beeps, beeps);
        expectErrorLine(errorLine);
        QCOMPARE(w->SrvrIP, QString()); // Relink does not touch the chosen server
    }
};

// QTEST_MAIN builds main for this class; the moc include is needed because Q_OBJECT is declared in
// this .cpp file.
QTEST_MAIN(LinkTest)
#include "link_test.moc"
