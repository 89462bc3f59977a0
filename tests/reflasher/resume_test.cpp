// Unfinished updates offered when the operator links to a unit: which
// units an update is offered to, one offer against a list, declining, and
// finishing with the identity the journal holds, by programming again or
// by the rewrite alone.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTest>

namespace {

const QByteArray oldIdn = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
const QByteArray newIdn = "ARX Electronics,6240, 123456,01.10 Ver 18.06.18";
const QByteArray defaults = "ARX Electronics,6240, 000000,01.10 Ver 18.06.18";
const QByteArray recovery = "ARX Electronics,6240, 123456,recovery Ver 00.00.00";
const QByteArray ownMac = "0080A3C4D5E6";
const QByteArray defaultMac = "020000000001";
const QString done = QStringLiteral("The unit has been reprogrammed and \r\n"
                                    "the IDN string has been updated and verified.\r\n"
                                    "You may now exit this program.");

DeviceReply answer(const QByteArray &text) { return {0, 0, text + '\n'}; }

// One update in the journal: "SERIAL MAC OUTCOME" (OUTCOME "-": none).
struct Seeded {
    QString serial;
    QString mac;
    QString outcome;
};

} // namespace

class ResumeTest : public QObject, WindowFixture {
    Q_OBJECT

    // An update of the unit `serial`/`mac` that reached `step` and ended so.
    QString seed(const QString &serial, const QString &mac, const QString &outcome = QStringLiteral("stopped"),
                 const QString &step = QStringLiteral("flash"), bool userIdn = false)
    {
        CapturedIdentity identity;
        identity.idn = QStringLiteral("ARX Electronics,6240, %1,01.09 Ver 17.11.02").arg(serial);
        identity.serial = serial;
        identity.mac = mac;
        identity.hasUserIdn = userIdn;
        identity.userIdn = userIdn ? QStringLiteral("Bench 3 gateway") : QString();
        identity.revision = QStringLiteral("01.09");
        identity.firmwareDate = QStringLiteral("17.11.02");
        QString why;
        UpdateJournal &record = journal->journal;
        if (!record.begin(identity, &why))
            return QString();
        if (!step.isEmpty())
            record.step(step);
        if (outcome != QLatin1String("-"))
            record.outcome(outcome);
        return record.currentUpdate();
    }
    // Links to a unit that reports `idn` and `mac`, and `later` to every
    // identity query after the first (when given).
    void linkTo(const QByteArray &idn, const QByteArray &mac, const QByteArray &later = {},
                const QByteArray &userIdn = "Manufacturer,Model,Serial,Firmware")
    {
        lanrpc->setUnit(later.isEmpty() ? idn : later, "0", userIdn);
        if (!later.isEmpty())
            lanrpc->nextReplies[QStringLiteral("DIAG:IDN?")] = {answer(idn)};
        lanrpc->nextMacs = {mac};
        lanrpc->servers = {"192.168.0.254"};
        w->combSrvrs->setEditText(QStringLiteral("192.168.0.254"));
        QTest::mouseClick(w->cmdLink, Qt::LeftButton);
    }
    JournalEntry entry(const QString &id)
    {
        for (const JournalEntry &e : journal->entries())
            if (e.id == id)
                return e;
        return {};
    }

private slots:
    void init()
    {
        openWindow();
        w->show();
    }
    void cleanup() { closeWindow(); }

    void offers_data()
    {
        QTest::addColumn<QByteArray>("idn");
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<QList<QStringList>>("updates"); // serial, MAC, outcome
        QTest::addColumn<int>("choices"); // 0: no offer, 1: one question, more: a list of that many
        const QList<QStringList> one{{"123456", ownMac, "stopped"}};
        QTest::newRow("its captured identity") << oldIdn << ownMac << one << 1;
        QTest::newRow("the new firmware's defaults") << defaults << defaultMac << one << 1;
        QTest::newRow("the default serial number, its own MAC address") << defaults << ownMac << one << 1;
        QTest::newRow("recovery state") << recovery << ownMac << one << 1;
        QTest::newRow("its serial number, the default MAC address") << newIdn << defaultMac << one << 1;
        QTest::newRow("another unit's identity")
            << QByteArray("ARX Electronics,6240, 654321,01.09 Ver 17.11.02") << QByteArray("0080A3000001") << one << 0;
        QTest::newRow("a serial number of its own, the default MAC address")
            << QByteArray("ARX Electronics,6240, 654321,01.10 Ver 18.06.18") << defaultMac << one << 0;
        QTest::newRow("another unit's MAC address, the default serial number")
            << defaults << QByteArray("0080A3000001") << one << 0;
        QTest::newRow("its update verified") << oldIdn << ownMac << QList<QStringList>{{"123456", ownMac, "verified"}}
                                             << 0;
        QTest::newRow("its update abandoned") << oldIdn << ownMac
                                              << QList<QStringList>{{"123456", ownMac, "abandoned"}} << 0;
        const QList<QStringList> two{{"123456", ownMac, "stopped"}, {"777777", "0080A3000002", "-"}};
        QTest::newRow("two unfinished, the new firmware's defaults") << defaults << defaultMac << two << 2;
        QTest::newRow("two unfinished, one is its own") << oldIdn << ownMac << two << 1;
    }
    // The unit is offered exactly the updates it can be the unit of; the
    // question about one has finishing as its default, the list of several
    // has none (and nothing is done when nothing is picked).
    void offers()
    {
        QFETCH(QByteArray, idn);
        QFETCH(QByteArray, mac);
        QFETCH(QList<QStringList>, updates);
        QFETCH(int, choices);
        for (const QStringList &u : updates)
            QVERIFY(!seed(u[0], u[1], u[2]).isEmpty());
        seams->answers = {Seams::Answer::No}; // a single offer is declined here
        linkTo(idn, mac);

        if (choices == 0) {
            QVERIFY(seams->boxes.isEmpty());
            return;
        }
        QCOMPARE(seams->boxes.size(), 1);
        QCOMPARE(seams->boxes[0].title, QStringLiteral("Unfinished update"));
        if (choices == 1) {
            QCOMPARE(seams->boxes[0].buttons, Seams::Buttons::YesNo); // Yes, finishing, the default
            QVERIFY(seams->boxes[0].text.contains(QStringLiteral("Serial number 123456, MAC address 0080A3C4D5E6")));
            QVERIFY(seams->boxes[0].text.contains(QStringLiteral("last step: flash images programmed")));
            QVERIFY(seams->boxes[0].text.contains(QStringLiteral("at test-station")));
        } else {
            QCOMPARE(seams->choiceLists.size(), 1);
            QCOMPARE(seams->choiceLists[0].size(), choices);
            QCOMPARE(w->txtResults->text(), QStringLiteral("Several unfinished updates fit this unit - none was chosen\r\n"
                                                           "Relink to the unit to choose the one to finish"));
            QVERIFY(lanrpc->callsOf("flash_file").isEmpty());
            QVERIFY(!w->cmdLdFlash->isEnabled());
            for (const JournalEntry &e : journal->entries())
                QVERIFY(!e.finished());
        }
    }

    // On a station, an update begun behind another network port is offered
    // only to a unit that reports that update's own identity: a unit with
    // the new firmware's defaults could be any port's.
    void anotherPortsUpdateOnlyForItsOwnUnit_data()
    {
        QTest::addColumn<QByteArray>("idn");
        QTest::addColumn<QByteArray>("mac");
        QTest::addColumn<bool>("offered");
        QTest::newRow("the new firmware's defaults") << defaults << defaultMac << false;
        QTest::newRow("its captured identity") << oldIdn << ownMac << true;
    }
    void anotherPortsUpdateOnlyForItsOwnUnit()
    {
        QFETCH(QByteArray, idn);
        QFETCH(QByteArray, mac);
        QFETCH(bool, offered);
        UpdateJournal port2(journal->path(), QStringLiteral("test-station"), QStringLiteral("port2"));
        CapturedIdentity identity;
        identity.idn = QString::fromLatin1(oldIdn);
        identity.serial = QStringLiteral("123456");
        identity.mac = QString::fromLatin1(ownMac);
        QString why;
        QVERIFY(port2.begin(identity, &why));
        port2.step(QStringLiteral("reboot-1"));
        port2.outcome(QStringLiteral("stopped"));
        seams->answers = {Seams::Answer::No};
        linkTo(idn, mac);
        QCOMPARE(!seams->boxes.isEmpty() && seams->boxes[0].title == QStringLiteral("Unfinished update"), offered);
    }

    // Declining marks the update abandoned, and the link goes on with its
    // check of the unit; it is not offered again.
    void declineMarksAbandoned()
    {
        const QString id = seed("123456", ownMac);
        seams->answers = {Seams::Answer::No};
        linkTo(oldIdn, ownMac);
        QCOMPARE(entry(id).outcome, QStringLiteral("abandoned"));
        QVERIFY(w->txtResults->text().startsWith(QStringLiteral("Current firmware dated  171102 needs updating.")));
        QVERIFY(w->cmdLdFlash->isEnabled());
        QCOMPARE(w->OldIDN, QString::fromLatin1(oldIdn));

        seams->boxes.clear();
        closeWindow();
        openWindow();
        w->show();
        QVERIFY(!seed("111111", ownMac, "abandoned").isEmpty());
        linkTo(oldIdn, ownMac);
        QVERIFY(seams->boxes.isEmpty());
    }

    // Return through every box, on a unit that lost its identity to the new
    // firmware after its update stopped: the journal's identity is written
    // back, saved, rebooted and proved, and the same update ends verified.
    void returnThroughEveryBoxRestoresTheIdentity()
    {
        const QString id = seed("123456", ownMac, "stopped", "pages", true);
        lanrpc->mac = ownMac; // what the unit confirms once it is written back
        linkTo(defaults, defaultMac, newIdn, "Bench 3 gateway");
        QCOMPARE(seams->boxes.size(), 1);
        QCOMPARE(w->txtResults->text(), done);
        QVERIFY(lanrpc->callsOf("flash_file").isEmpty());
        const QStringList commands = lanrpc->commands();
        QVERIFY(commands.contains(QStringLiteral("DIAG:SN 123456")));
        QVERIFY(commands.contains(QStringLiteral("CAL:IDN Bench 3 gateway")));
        QVERIFY(lanrpc->calls.contains(QStringLiteral("mac_address 1")));
        const JournalEntry e = entry(id);
        QCOMPARE(e.outcome, QStringLiteral("verified"));
        QCOMPARE(e.steps.last(), QStringLiteral("verify"));
        QCOMPARE(journal->entries().size(), 1);
    }

    // The same on a unit whose update stopped before its web pages were
    // done: they are loaded again (after the question about them) before the
    // identity is written back.
    void pagesLoadedAgainBeforeTheRewrite()
    {
        const QString id = seed("123456", ownMac, "stopped", "flash");
        lanrpc->mac = ownMac;
        linkTo(defaults, defaultMac, newIdn);
        QCOMPARE(seams->boxes.size(), 2); // the offer, the web pages
        QCOMPARE(seams->boxes[1].title, QStringLiteral("Load HTML Pages"));
        QCOMPARE(lanrpc->callsOf("flash_webservice").size(), 1);
        QVERIFY(lanrpc->callsOf("flash_file").isEmpty());
        QCOMPARE(w->txtResults->text(), done);
        QVERIFY(lanrpc->commands().contains(QStringLiteral("DIAG:SN 123456")));
        const JournalEntry e = entry(id);
        QCOMPARE(e.outcome, QStringLiteral("verified"));
        QCOMPARE(e.steps.join(','), QStringLiteral("flash,pages,rewrite,reboot-2,verify"));
    }

    // A unit whose flash did not complete is programmed again, after the
    // warning, with the identity from the journal.
    void recoveryStateIsProgrammedAgain()
    {
        const QString id = seed("123456", ownMac, "-", QString());
        lanrpc->mac = ownMac;
        linkTo(recovery, ownMac, newIdn);
        QCOMPARE(seams->boxes.size(), 3); // the offer, the warning, the web pages
        QCOMPARE(seams->boxes[1].title, QStringLiteral("WARNING!"));
        QCOMPARE(lanrpc->callsOf("flash_file").size(), 3);
        QCOMPARE(w->txtResults->text(), done);
        QVERIFY(lanrpc->commands().contains(QStringLiteral("DIAG:REV 01.10")));
        QVERIFY(lanrpc->commands().contains(QStringLiteral("DIAG:SN 123456")));
        QCOMPARE(entry(id).outcome, QStringLiteral("verified"));
        QCOMPARE(journal->entries().size(), 1);
    }

    // From a list, the update picked is the one finished.
    void pickedUpdateIsFinished()
    {
        seed("123456", ownMac);
        const QString picked = seed("777777", "0080A3000002");
        seams->picks = {1};
        lanrpc->mac = "0080A3000002";
        linkTo(defaults, defaultMac, "ARX Electronics,6240, 777777,01.10 Ver 18.06.18");
        QCOMPARE(w->txtResults->text(), done);
        QVERIFY(lanrpc->commands().contains(QStringLiteral("DIAG:SN 777777")));
        QCOMPARE(entry(picked).outcome, QStringLiteral("verified"));
    }

    // Without a journal entry, a unit with the new firmware's default serial
    // number is not taken for a unit to update.
    void defaultSerialIsNoUnitsOwn()
    {
        linkTo(defaults, defaultMac);
        QVERIFY(!w->cmdLdFlash->isEnabled());
        QCOMPARE(w->txtResults->text(),
                 QStringLiteral("Alert!  The unit reports the new firmware's default serial number 000000.\r\n"
                                "Finish its update with the update journal that holds its identity."));
        QCOMPARE(seams->beeps, 1);
    }

    // A journal that cannot be read: the link says so and goes no further.
    void unreadableJournal()
    {
        QTemporaryDir folder;
        UpdateJournal unreadable(folder.path(), QStringLiteral("test-station")); // a folder, not a file
        closeWindow();
        openWindow(&unreadable);
        w->show();
        linkTo(oldIdn, ownMac);
        QVERIFY(!w->txtError->isHidden());
        QVERIFY2(w->txtError->text().startsWith(QStringLiteral("The update journal ") + folder.path() +
                                                QStringLiteral(" cannot be read (")),
                 qPrintable(w->txtError->text()));
        QVERIFY(!w->cmdLdFlash->isEnabled());
    }
};

QTEST_MAIN(ResumeTest)
#include "resume_test.moc"
