// Program Flash, the whole update sequence, against the scripted library:
// the questions, the order of the steps, every terminal outcome with the
// texts it leaves, the attempt counters and the waits.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <vector>

namespace {

// Drives Program Flash through the window fixture against the scripted FakeLanrpc and FakeSeams.
// linkUnit links a unit with the old identity and then clears what was recorded, so each test sees
// only the update. The update flashes images and pages, saves and reboots, searches and relinks,
// and rewrites the identity. It then saves and reboots again, relinks and checks the identity and
// MAC address. The outcome table pairs a script that makes one step fail with the results, error
// line, UpdateState and Program Flash state that must follow. Other slots check the commands sent,
// search counts, boxes, journal entries and the total time slept.
const QByteArray oldIdn = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
// The identity the unit reports after the update: the same serial with a new revision and firmware
// date. After linkUnit, DIAG:IDN? answers with it unless a test queues other replies.
const QByteArray newIdn = "ARX Electronics,6240, 123456,01.10 Ver 18.06.18";
const QString unit = QStringLiteral("192.168.0.254");

const QString warningText = QStringLiteral("This process will replace all 6240 program files.  Any interruption or "
                                           "power failure during the process may damage your unit");
const QString reloadText = QStringLiteral("Reload standard HTML pages required for Raw Socket. This will overwrite "
                                          "any custom HTML pages.  Reload now?");
// The success text. unproven checks that its word "verified" never appears when any part of the
// identity is wrong.
const QString done = QStringLiteral("The unit has been reprogrammed and \r\n"
                                    "the IDN string has been updated and verified.\r\n"
                                    "You may now exit this program.");
const QString firstReboot = QStringLiteral("Flash Loaded - Rebooting now\r\nWaiting for unit to reboot");
// The results after the first reboot up to a successful identity rewrite, which the second-phase
// outcomes build on.
const QString rewritten = firstReboot + QStringLiteral("\r\nServer found - relinking\r\nLink created to inst0\r\n"
                                                        "UUT relinked - Updating revisions 1\r\n"
                                                        "The IDN message has been updated");
// Appended when the update stops after the first reboot, whether the relink worked or the rewrite
// went wrong.
const QString notFinished = QStringLiteral("\r\nUpdate not finished - relink to the unit to finish it");
// At the second reboot the results start again from this text, and the earlier lines are gone, as
// the second-phase rows show.
const QString secondReboot = QStringLiteral("Revision updated - Rebooting now\r\nWaiting for unit to reboot");

// The first field is the write status (0 here, 4 in unproven for a refused command), then the read
// status. The text ends in a newline, as the unit sends it.
DeviceReply answer(const QByteArray &text, int32_t readStatus = 0) { return {0, readStatus, text + '\n'}; }

// How one run ends: the script that leads there and what the window shows.
struct Outcome {
    const char *name;
    std::function<void(FakeLanrpc &, FakeSeams &)> script;
    QString results;
    QString error; // empty: the error line is hidden
    // In the table, 0 ends the run before the flash is saved, 2 ends it in the first phase, and 3
    // ends it after the identity rewrite began.
    int updateState;
    // Program Flash stays enabled only for runs that stop before the unit rebooted; once it has
    // rebooted the button stays off.
    bool flashEnabled; // cmdLdFlash afterwards
};

// Builds the table anew on each call, so outcomes and outcomes_data see the same rows in the same
// order.
std::vector<Outcome> outcomes()
{
    // The queued DIAG:IDN? replies are used one per query, in order. In "final identity query
    // fails" the rewrite's query gets the new identity and the query after the last reboot gets
    // read error 2.
    auto identities = [](std::initializer_list<DeviceReply> replies) {
        // The list is captured by value, so the script still works after the initializer list it
        // came from is gone.
        return [list = QList<DeviceReply>(replies)](FakeLanrpc &l, FakeSeams &) {
            l.nextReplies[QStringLiteral("DIAG:IDN?")] = list;
        };
    };
    // A list in results gives the statuses of successive calls of that function. For example, {0,
    // 7} for commit_config lets the first save pass and refuses the second.
    return {
        {"boot image missing", [](FakeLanrpc &l, FakeSeams &) { l.results["flash_file"] = {5}; },
         "Programming Boot Sector", "Boot Block Program Error 5 File missing or not found", 0, true},
        {"page reload fails", [](FakeLanrpc &l, FakeSeams &) { l.results["flash_webservice"] = {5}; },
         "\r\nLdHTML error, ending update now", "Webservice flash save error 5 - Retry.", 0, true},
        // Save + Reboot failing before the first reboot ends the update: the
        // unit still runs its old firmware.
        {"first save refused", [](FakeLanrpc &l, FakeSeams &) { l.results["commit_config"] = {7}; },
         "Flash reprogrammed", "Device failed to save changes, Error 7", 2, true},
        {"first reboot refused", [](FakeLanrpc &l, FakeSeams &) { l.results["reboot"] = {-1}; }, "Changes saved",
         "Device failed to reboot, Error-1", 2, true},
        {"found at the tenth search, rewrite refused",
         [](FakeLanrpc &l, FakeSeams &) {
             // Nine searches find nothing before the servers answer, so the unit is found at the
             // tenth, the last the first phase allows, and relinked at once.
             l.nextSearches = QList<QList<QByteArray>>(9);
             // The first mac_address call is the rewrite's write, so refusing it stops the run
             // right after the relink, with the way the unit was reached already in the results.
             l.results["mac_address"] = {5};
         },
         firstReboot + "\r\nServer found - relinking\r\nLink created to inst0\r\nUUT relinked - Updating revisions 1" + notFinished,
         "Device MAC address write Error 5", 2, false},
        {"not found: factory address, rewrite refused",
         [](FakeLanrpc &l, FakeSeams &) {
             // No search ever answers, so after ten searches the update links straight to the
             // factory address. The results show 11, the attempt counter after ten failures.
             l.servers.clear();
             l.results["mac_address"] = {5};
         },
         firstReboot + "\r\nUnable to Find the UUT 11\r\nTrying default address\r\nLink created to inst0\r\n"
                       "UUT relinked - Updating revisions 1" + notFinished,
         "Device MAC address write Error 5", 2, false},
        {"relinked at the third attempt, rewrite refused",
         [](FakeLanrpc &l, FakeSeams &) {
             // The first two create_link calls fail, so the relink succeeds at its third attempt
             // and the results read "Updating revisions 3".
             l.results["create_link"] = {3, 3};
             l.results["mac_address"] = {5};
         },
         firstReboot + "\r\nServer found - relinking\r\nLink created to inst0\r\nUUT relinked - Updating revisions 3" + notFinished,
         "Device MAC address write Error 5", 2, false},
        {"first relink fails", [](FakeLanrpc &l, FakeSeams &) { l.results["create_link"] = {3, 3, 3, 3, 3}; },
         firstReboot + "\r\nServer found - relinking\r\nUnable to relink with the UUT 6",
         "Create interface link error 3 - Retry", 2, false},
        {"identity query of the rewrite fails", identities({answer("", 2)}),
         firstReboot + "\r\nServer found - relinking\r\nLink created to inst0\r\nUUT relinked - Updating revisions 1" + notFinished,
         "Device Read Error 2 CmdStr$= DIAG:IDN?", 2, false},
        {"not found after the second reboot",
         [](FakeLanrpc &l, FakeSeams &) { l.nextSearches = {{"192.168.0.254"}, {}, {}, {}, {}, {}}; },
         secondReboot + "\r\nUnable to Find the UUT 6", "No Servers found", 3, false},
        {"second relink fails",
         [](FakeLanrpc &l, FakeSeams &) { l.results["create_link"] = {0, 0, 3, 3, 3, 3, 3}; },
         secondReboot + QStringLiteral("\r\nServer found - relinking").repeated(5) +
             "\r\nUnable to relink with the UUT 6",
         "Create interface link error 3 - Retry", 3, false},
        // A unit that did not take the second Save + Reboot is not searched
        // for: it never went away.
        {"second save refused", [](FakeLanrpc &l, FakeSeams &) { l.results["commit_config"] = {0, 7}; },
         rewritten + "\r\nThe unit did not save and reboot after the identity rewrite" + notFinished,
         "Device failed to save changes, Error 7", 3, false},
        {"second reboot refused", [](FakeLanrpc &l, FakeSeams &) { l.results["reboot"] = {0, 3}; },
         "Changes saved\r\nThe unit did not save and reboot after the identity rewrite" + notFinished,
         "Device failed to reboot, Error 3", 3, false},
        {"final identity query fails", identities({answer(newIdn), answer("", 2)}),
         secondReboot + "\r\nServer found - relinking\r\nLink created to inst0\r\nUUT relinked - Checking IDN msg 1",
         "Device Read Error 2 CmdStr$= DIAG:IDN?", 3, false},
        {"different identity after the reboot",
         identities({answer(newIdn), answer("ARX Electronics,6240, 000000,01.10 Ver 18.06.18")}),
         "NewIDN$ = " + QString::fromLatin1(newIdn) + "\r\nInstring$= ARX Electronics,6240, 000000,01.10 Ver 18.06.18",
         "IDN String not correct", 3, false},
        {"different MAC address after the reboot",
         [](FakeLanrpc &l, FakeSeams &) { l.nextMacs = {"0080A3C4D5E6", "020000000001"}; },
         "macaddr$ = 0080A3C4D5E6\r\nInstring$= " + QString::fromLatin1(newIdn), "MAC Address not correct", 3, false},
        {"final MAC address read fails", [](FakeLanrpc &l, FakeSeams &) { l.results["mac_address"] = {0, 3}; },
         "macaddr$ = 0080A3C4D5E6\r\nInstring$= " + QString::fromLatin1(newIdn), "MAC Address not correct", 3, false},
        {"reload declined", [](FakeLanrpc &, FakeSeams &s) { s.answers = {Seams::Answer::Ok, Seams::Answer::No}; },
         done, "", 3, false},
    };
}

} // namespace

// WindowFixture provides openWindow and closeWindow, expectErrorLine, and the lanrpc, seams,
// journal, updater and window pointers used below.
class UpdateSequenceTest : public QObject, WindowFixture {
    Q_OBJECT

    // A unit linked and verified at the factory address, as the link step
    // leaves it; then only what the update does is recorded.
    void linkUnit(const QByteArray &lock = "0", const QByteArray &userIdn = "Manufacturer,Model,Serial,Firmware")
    {
        // The unit answers with the old identity, the given calibration lock state and the given
        // user identity. The default user identity counts as none, as unproven shows.
        lanrpc->setUnit(oldIdn, lock, userIdn);
        // Only the factory address answers searches, so Create Link accepts it.
        lanrpc->servers = {unit.toLatin1()};
        w->combSrvrs->setEditText(unit);
        QTest::mouseClick(w->cmdLink, Qt::LeftButton);
        // Program Flash must be enabled after the link, or the update could not start.
        QVERIFY(w->cmdLdFlash->isEnabled());
        // Clearing here leaves only what Program Flash does in calls, written, sleeps and beeps,
        // which the exact lists and sums below rely on.
        lanrpc->calls.clear();
        lanrpc->written.clear();
        lanrpc->replies[QStringLiteral("DIAG:IDN?")] = answer(newIdn);
        seams->sleeps.clear();
        seams->beeps = 0;
    }
    void programFlash() { QTest::mouseClick(w->cmdLdFlash, Qt::LeftButton); }

private slots:
    // Each test gets a fresh window and fake library, so recorded calls and scripts never carry
    // over.
    void init()
    {
        openWindow();
        w->show();
    }
    void cleanup() { closeWindow(); }

    void wholeUpdate()
    {
        linkUnit();
        programFlash();

        QCOMPARE(seams->boxes.size(), 2);
        QCOMPARE(seams->boxes[0].title, QStringLiteral("WARNING!"));
        QCOMPARE(seams->boxes[0].text, warningText);
        QCOMPARE(seams->boxes[0].buttons, Seams::Buttons::OkCancel);
        QCOMPARE(seams->boxes[1].title, QStringLiteral("Load HTML Pages"));
        QCOMPARE(seams->boxes[1].text, reloadText);
        QCOMPARE(seams->boxes[1].buttons, Seams::Buttons::YesNo);

        // Calls starting with device_ and destroy_link are left out here, so the list shows only
        // the sequence's steps. The device commands are checked through commands() instead.
        QStringList calls;
        for (const QString &call : lanrpc->calls)
            if (!call.startsWith(QLatin1String("device_")) && !call.startsWith(QLatin1String("destroy_link")))
                calls << call;
        // Each relink disconnects, creates a link to the address, checks the interface name and
        // creates a second link. mac_address 1 writes the address during the rewrite, and
        // mac_address 0 reads it back after the last reboot.
        const QStringList expected{"flash_file -1 M6250ABoot.bin", "flash_file 100 M6240BRelr10.bin",
                               "flash_file 101 M6295Blank.bin",
                               "flash_webservice 404.html:501.html:index.html:config.html:confirm.html:reboot.html:"
                               "ARX-Logo.gif",
                               "commit_config", "reboot", "disconnectEth488", "findLanrpcServer 0",
                               "disconnectEth488", "create_link '192.168.0.254' 0 0 0", "interface_name 0",
                               "create_link '' 0 0 0", "mac_address 1",
                               "commit_config", "reboot", "disconnectEth488", "findLanrpcServer 0",
                               "disconnectEth488", "create_link '192.168.0.254' 0 0 0", "interface_name 0",
                               "create_link '' 0 0 0", "mac_address 0"};
        // The rewrite writes revision and serial, saves, and rereads the identity. It then writes
        // the date from rewrite.dateText() and saves again. The last two queries check the
        // identities after the final reboot.
        QCOMPARE(calls, expected);
        // The calibration date goes to the journal with the rest of the
        // identity before anything is programmed.
        QCOMPARE(lanrpc->commands(), (QStringList{"CAL:DATE?", "DIAG:REV 01.10", "DIAG:SN 123456", "*SAV 0", "DIAG:IDN?",
                                                  "CAL:DATE " + updater->update.rewrite.dateText(), "*SAV 0",
                                                  "DIAG:IDN?", "CAL:IDN?"}));

        QCOMPARE(w->txtResults->text(), done);
        // The server response shows the new identity followed by the MAC address read after the
        // last reboot.
        QCOMPARE(w->txtSvrResp->text(), QString::fromLatin1(newIdn) + "\r\nMac Address = 0080A3C4D5E6");
        expectErrorLine(QString());
        QCOMPARE(w->UpdateState, int16_t(3));
        QCOMPARE(w->NewIDN, QString::fromLatin1(newIdn));
        // A cancelled run counts no beep, so this one is heard only once the warning is accepted.
        QCOMPARE(seams->beeps, 1); // the warning's
        // Once the update is proven, only Exit stays usable.
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QVERIFY(!w->cmdReboot->isEnabled());
        QVERIFY(w->cmdExit->isEnabled());
        // Flash 1, pages 3, the sequence's own 19, the rewrite's 0.6, and
        // two relinks of 1 each.
        QVERIFY(qAbs(seams->slept() - 25.6) < 1e-6);
    }

    // With the lock closed, the rewrite opens it before writing the revision and closes it again
    // before the last save. The user identity is written back and saved after the first identity
    // check, and CAL:LOCK? joins the final checks. The run sleeps 0.3 longer than the unlocked
    // one.
    void lockedUnitWithUserIdentity()
    {
        linkUnit("1", "Bench 3 gateway");
        lanrpc->written.clear();
        programFlash();
        QCOMPARE(lanrpc->commands(),
                 (QStringList{"CAL:DATE?", "CAL:LOCK 0", "DIAG:REV 01.10", "DIAG:SN 123456", "*SAV 0", "DIAG:IDN?",
                              "CAL:IDN Bench 3 gateway", "*SAV 0", "CAL:DATE " + updater->update.rewrite.dateText(),
                              "CAL:LOCK 1", "*SAV 0", "DIAG:IDN?", "CAL:IDN?", "CAL:LOCK?"}));
        QCOMPARE(w->txtResults->text(), done);
        QCOMPARE(w->txtSvrResp->text(), "Bench 3 gateway\r\nMac Address = 0080A3C4D5E6");
        // The user identity flag, 1 after the link to such a unit, is back at 0 when the update
        // ends.
        QCOMPARE(w->userIDNFlg, int16_t(0));
        QVERIFY(qAbs(seams->slept() - 25.9) < 1e-6);
    }

    // Cancelling the warning shows one box and calls nothing in the library. It leaves the
    // results, UpdateState 1 and the Program Flash button as the link left them.
    void cancelChangesNothing()
    {
        linkUnit();
        w->setResults(QStringLiteral("verdict"));
        seams->answers = {Seams::Answer::Cancel};
        programFlash();
        QCOMPARE(seams->boxes.size(), 1);
        QVERIFY(lanrpc->calls.isEmpty());
        QCOMPARE(w->txtResults->text(), QStringLiteral("verdict"));
        QCOMPARE(w->UpdateState, int16_t(1));
        QCOMPARE(seams->beeps, 0);
        QVERIFY(w->cmdLdFlash->isEnabled());
    }

    void outcomes_data()
    {
        QTest::addColumn<int>("row");
        const std::vector<Outcome> all = ::outcomes();
        // Only the row index goes through the test data, which spares Outcome, with its
        // std::function, the Qt metatype registration a data column needs.
        for (size_t i = 0; i < all.size(); ++i)
            QTest::newRow(all[i].name) << int(i);
    }
    void outcomes()
    {
        QFETCH(int, row);
        const Outcome outcome = ::outcomes()[size_t(row)];
        linkUnit();
        // The script runs after linkUnit so that its failures hit the update rather than the link.
        // A create_link failure set earlier would break the link itself.
        outcome.script(*lanrpc, *seams);
        programFlash();
        QCOMPARE(w->txtResults->text(), outcome.results);
        expectErrorLine(outcome.error);
        QCOMPARE(w->UpdateState, int16_t(outcome.updateState));
        QCOMPARE(w->cmdLdFlash->isEnabled(), outcome.flashEnabled);
    }

    // Success only on proof: whatever of the identity is wrong, during the
    // rewrite or after the last reboot, the update stops with the line that
    // names it, never with the success text, and the journal keeps the
    // update unfinished.
    void unproven_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QByteArray>("userIdn"); // empty: the unit has none
        // An empty command means every write succeeds, and the identity check is what fails.
        QTest::addColumn<QString>("command");    // the unit refuses this command (write status 4)
        QTest::addColumn<QList<QByteArray>>("identities"); // the unit's DIAG:IDN? replies
        QTest::addColumn<QByteArray>("finalUserIdn"); // CAL:IDN? after the last reboot; empty: as before
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("resultsEnd");
        const QByteArray user = "Bench 3 gateway";
        const QByteArray dflt = "Manufacturer,Model,Serial,Firmware";
        // The expected end when one of the rewrite's writes is refused before the identity message
        // line.
        const QString refused = QStringLiteral("UUT relinked - Updating revisions 1") + notFinished;
        // A reply with the new revision and date but a serial of zeros, which the rewrite must
        // reject.
        const QByteArray defaults = "ARX Electronics,6240, 000000,01.10 Ver 18.06.18";
        QTest::newRow("lock not opened") << QByteArray("1") << QByteArray() << "CAL:LOCK 0" << QList<QByteArray>{}
                                         << QByteArray() << "Calibration lock not opened, Error 4" << refused;
        QTest::newRow("revision refused") << QByteArray("0") << QByteArray() << "DIAG:REV 01.10"
                                          << QList<QByteArray>{} << QByteArray() << "Revision not written, Error 4"
                                          << refused;
        QTest::newRow("serial number refused") << QByteArray("0") << QByteArray() << "DIAG:SN 123456"
                                               << QList<QByteArray>{} << QByteArray()
                                               << "Serial number not written, Error 4" << refused;
        QTest::newRow("user identity refused")
            << QByteArray("0") << user << "CAL:IDN Bench 3 gateway" << QList<QByteArray>{} << QByteArray()
            << "User IDN not written, Error 4" << "The IDN message has been updated" + notFinished;
        QTest::newRow("serial number not taken: the new firmware's default")
            << QByteArray("0") << QByteArray() << "" << QList<QByteArray>{defaults} << QByteArray()
            << "Serial number not correct after the rewrite"
            << "Instring$= " + QString::fromLatin1(defaults) + notFinished;
        QTest::newRow("revision not taken")
            << QByteArray("0") << QByteArray() << "" << QList<QByteArray>{"ARX Electronics,6240, 123456,01.09 Ver 18.06.18"}
            << QByteArray() << "Revision not correct after the rewrite"
            << "Instring$= ARX Electronics,6240, 123456,01.09 Ver 18.06.18" + notFinished;
        // The old identity with only the revision changed, so the firmware date shows the flash
        // did not take.
        QTest::newRow("old firmware still running")
            << QByteArray("0") << QByteArray() << "" << QList<QByteArray>{QByteArray(oldIdn).replace("01.09", "01.10")}
            << QByteArray() << "Firmware date not correct after the rewrite"
            << "Instring$= ARX Electronics,6240, 123456,01.10 Ver 17.11.02" + notFinished;
        QTest::newRow("user identity lost after the reboot")
            << QByteArray("0") << user << "" << QList<QByteArray>{} << dflt << "User IDN not correct"
            << "userIDN$ = Bench 3 gateway\r\nInstring$= " + QString::fromLatin1(dflt);
        // A unit that had no user identity but answers one after the reboot also fails. The
        // results show "(none)" for the expected one.
        QTest::newRow("a user identity the unit did not have")
            << QByteArray("0") << QByteArray() << "" << QList<QByteArray>{} << QByteArray("Bench 9")
            << "User IDN not correct" << QStringLiteral("userIDN$ = (none)\r\nInstring$= Bench 9");
    }
    void unproven()
    {
        QFETCH(QByteArray, lock);
        QFETCH(QByteArray, userIdn);
        QFETCH(QString, command);
        QFETCH(QList<QByteArray>, identities);
        QFETCH(QByteArray, finalUserIdn);
        QFETCH(QString, error);
        QFETCH(QString, resultsEnd);
        // An empty userIdn column maps to the default user identity, which the update treats as
        // none.
        linkUnit(lock, userIdn.isEmpty() ? QByteArray("Manufacturer,Model,Serial,Firmware") : userIdn);
        if (!command.isEmpty())
            lanrpc->replies[command] = {4, 0, {}};
        // Queued identities are used by the first DIAG:IDN? queries, and later queries fall back
        // to the new identity set by linkUnit.
        for (const QByteArray &idn : identities)
            lanrpc->nextReplies[QStringLiteral("DIAG:IDN?")] << answer(idn);
        if (!finalUserIdn.isEmpty())
            lanrpc->replies[QStringLiteral("CAL:IDN?")] = answer(finalUserIdn);

        programFlash();

        // QVERIFY2 prints the actual results text when the ending does not match.
        QVERIFY2(w->txtResults->text().endsWith(resultsEnd), qPrintable(w->txtResults->text()));
        QVERIFY(!w->txtResults->text().contains(QStringLiteral("verified")));
        expectErrorLine(error);
        // The stopped update leaves exactly one journal entry, marked "stopped" and unfinished,
        // still holding the serial read at the link.
        const QList<JournalEntry> entries = journal->entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome, QStringLiteral("stopped"));
        QVERIFY(!entries[0].finished());
        QCOMPARE(entries[0].identity.serial, QStringLiteral("123456"));
    }

    void searchAttempts_data()
    {
        QTest::addColumn<int>("emptySearches");
        QTest::addColumn<int>("searches");
        // One search in each phase: two in all.
        QTest::newRow("found at once") << 0 << 2;
        // Found at the tenth search of the first phase, plus one in the second phase: 11.
        QTest::newRow("found at the tenth search") << 9 << 11;
        // Ten empty searches end the first phase with the factory address. The second phase finds
        // the unit at its first search, the 11th in all.
        QTest::newRow("ten empty searches: factory address") << 10 << 11;
        // Ten empty searches in the first phase and four in the second, then found at the second
        // phase's fifth and last allowed search: 15.
        QTest::newRow("second phase: found at the fifth") << 10 + 4 << 15;
    }
    // Ten searches at most after the first reboot, five after the second,
    // and the factory address only after the first phase.
    void searchAttempts()
    {
        QFETCH(int, emptySearches);
        QFETCH(int, searches);
        linkUnit();
        // Each empty list queued is one search that nothing answers. After they are used up, the
        // servers list answers.
        lanrpc->nextSearches = QList<QList<QByteArray>>(emptySearches);
        programFlash();
        QCOMPARE(lanrpc->callsOf(QStringLiteral("findLanrpcServer")).size(), searches);
        QCOMPARE(w->txtResults->text(), done);
    }

    // Two units answering every search leave the server box empty: no
    // attempt counts, and the factory address is tried.
    void twoUnitsAnswering()
    {
        linkUnit();
        // With two answers the server box stays empty, so every search fails and the first phase
        // runs all ten searches.
        lanrpc->servers = {"192.168.0.254", "192.168.0.7"};
        // Refusing the MAC address write stops the run right after the relink to the factory
        // address.
        lanrpc->results["mac_address"] = {5};
        programFlash();
        // All ten searches are made with argument 0, the same as in the whole update.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("findLanrpcServer")).count("findLanrpcServer 0"), 10);
        QVERIFY(w->txtResults->text().contains(QStringLiteral("Unable to Find the UUT 11\r\nTrying default address")));
    }

    // A relink at another address shows the address box each time and fails.
    void unitAtAnotherAddress()
    {
        linkUnit();
        lanrpc->servers = {"192.168.0.7"};
        programFlash();
        // Two question boxes, plus one wrong-address box for each of the five relink attempts.
        QCOMPARE(seams->boxes.size(), 2 + 5);
        QCOMPARE(seams->boxes.last().title, QStringLiteral("Wrong IP address to start update process"));
        QVERIFY(w->txtResults->text().endsWith(QStringLiteral("Unable to relink with the UUT 6")));
        // No link is left open after the failed relinks.
        QCOMPARE(w->budlink, 0);
    }

    // Failed relinks of the first phase wait half a second each.
    void waitsBetweenFailedRelinks()
    {
        linkUnit();
        // The first two create_link calls fail, so the first relink succeeds at its third attempt.
        lanrpc->results["create_link"] = {3, 3};
        programFlash();
        QCOMPARE(w->txtResults->text(), done);
        // Each failed attempt adds another relink's wait of 1 and the half second between
        // attempts: 25.6 + 3 = 28.6.
        QVERIFY(qAbs(seams->slept() - (25.6 + 2 * (1 + 0.5))) < 1e-6);
    }
};

// QTEST_MAIN supplies main, and the moc include is needed for the Q_OBJECT class defined in this
// .cpp.
QTEST_MAIN(UpdateSequenceTest)
#include "update_sequence_test.moc"
