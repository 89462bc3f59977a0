// Whole updates through the real window logic and the real library against
// unitsim at the factory address, rebooting for real: each test ends at one
// of the update's terminal outcomes and checks the window's last words, the
// update state, and what the unit holds afterwards.
#include "update_bench.h"

#include "process.hpp"

#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <csignal>
#include <thread>
#include <filesystem>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString done = QStringLiteral("The unit has been reprogrammed and \r\n"
                                    "the IDN string has been updated and verified.\r\n"
                                    "You may now exit this program.");
const std::string oldIdn = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
const std::string newIdn = "ARX Electronics,6240, 123456,01.10 Ver 18.06.18";
const std::string originalMac = "000A1B2C3D4E"; // unitsim's default
const std::string pages = "404.html:501.html:ARX-Logo.gif:config.html:confirm.html:index.html:reboot.html";

// A results box text taken at some point of the run.
bool sawResults(const UpdateBench &bench, const QString &part)
{
    for (const QString &text : bench.results)
        if (text.contains(part))
            return true;
    return false;
}

} // namespace

class UpdateE2ETest : public QObject {
    Q_OBJECT

    // The error line shows `line`, or is hidden when `line` is empty.
    static void expectErrorLine(UpdateBench &bench, const QString &line)
    {
        QCOMPARE(bench.w->txtError->isHidden(), line.isEmpty());
        if (!line.isEmpty())
            QCOMPARE(bench.w->txtError->text(), line);
    }

    // The three images as the unit programmed them.
    static void expectImages(UpdateBench &bench)
    {
        QVERIFY(bench.programmedWith("00000", "M6250ABoot.bin"));
        QVERIFY(bench.programmedWith("10000", "M6240BRelr10.bin"));
        QVERIFY(bench.programmedWith("60000", "M6295Blank.bin"));
    }

    // The unit ends with its own identity, saved, and the new firmware with
    // its pages: serial number `serial`, the original MAC address, the user
    // identity "Bench 7 gateway" and the lock on.
    static void expectOwnIdentity(UpdateBench &bench, const std::string &serial)
    {
        auto unit = bench.unitState();
        QCOMPARE(unit["saved.idn"], "ARX Electronics,6240, " + serial + ",01.10 Ver 18.06.18");
        QCOMPARE(unit["saved.mac"], originalMac);
        QCOMPARE(unit["saved.user-idn"], "Bench 7 gateway");
        QCOMPARE(unit["saved.cal-lock"], "1");
        QCOMPARE(unit["pages"], pages);
    }

    static void updateLinkedUnit(UpdateBench &bench)
    {
        bench.findServer();
        QCOMPARE(bench.w->combSrvrs->currentText(), QStringLiteral("192.168.0.254"));
        bench.link();
        QVERIFY(bench.w->cmdLdFlash->isEnabled());
        bench.programFlash();
    }

private slots:
    void plainUnit()
    {
        UpdateBench bench({"--cal-lock", "0"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(), done);
        expectErrorLine(bench, QString());
        QCOMPARE(bench.w->UpdateState, int16_t(3));
        QCOMPARE(bench.w->txtSvrResp->text(),
                 QString::fromStdString(newIdn + "\r\nMac Address = " + originalMac));

        auto unit = bench.unitState();
        QCOMPARE(unit["idn"], newIdn);
        QCOMPARE(unit["saved.idn"], newIdn);
        QCOMPARE(unit["mac"], originalMac);
        QCOMPARE(unit["saved.mac"], originalMac);
        QCOMPARE(unit["saved.cal-lock"], "0");
        QCOMPARE(unit["saved.user-idn"], "");
        // The seams' date, in the host's short form.
        QCOMPARE(unit["saved.cal-date"], QLocale::system().toString(bench.seams.date, QLocale::ShortFormat).toStdString());
        QCOMPARE(unit["reboots"], "2");
        QCOMPARE(unit["images-booted"], "1");
        QCOMPARE(unit["pages"], pages);
        // Its settings went through the update untouched.
        QCOMPARE(unit["saved.ip"], "192.168.0.254");
        QCOMPARE(unit["saved.netmask"], "255.255.255.0");
        QCOMPARE(unit["saved.gpib-address"], "0");
        expectImages(bench);
        QVERIFY(std::filesystem::exists(bench.dumpDir() / "pages" / "index.html"));
    }

    // The lock is opened for the rewrite, closed and saved again; the user
    // identity the new firmware dropped is written back.
    void lockedUnitWithUserIdentity()
    {
        UpdateBench bench({"--cal-lock", "1", "--user-idn", "Bench 7 gateway", "--serial", "0412345"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(), done);
        expectErrorLine(bench, QString());
        QCOMPARE(bench.w->UpdateState, int16_t(3));
        QCOMPARE(bench.w->txtSvrResp->text(), QString::fromStdString("Bench 7 gateway\r\nMac Address = " + originalMac));
        QCOMPARE(bench.w->userIDNFlg, int16_t(0));
        bench.exit();
        QCOMPARE(bench.seams.endings, 1);

        auto unit = bench.unitState();
        QCOMPARE(unit["saved.idn"], "ARX Electronics,6240, 0412345,01.10 Ver 18.06.18");
        QCOMPARE(unit["saved.user-idn"], "Bench 7 gateway");
        QCOMPARE(unit["cal-lock"], "1");
        QCOMPARE(unit["saved.cal-lock"], "1");
        QCOMPARE(unit["saved.mac"], originalMac);
        QCOMPARE(unit["reboots"], "2");
        expectImages(bench);
    }

    void reloadDeclined()
    {
        UpdateBench bench({"--cal-lock", "0"});
        QVERIFY2(bench.ready(), bench.error());
        bench.seams.answers = {Seams::Answer::Ok, Seams::Answer::No};
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(), done);
        QCOMPARE(bench.w->UpdateState, int16_t(3));
        QVERIFY(!sawResults(bench, QStringLiteral("HTML")));

        auto unit = bench.unitState();
        QCOMPARE(unit["saved.idn"], newIdn);
        QCOMPARE(unit["pages"], "");
        expectImages(bench);
        QVERIFY(!std::filesystem::exists(bench.dumpDir() / "stream-F0000.bin"));
    }

    // The reload fails before anything of the pages reaches the unit; it is
    // programmed but neither rebooted nor rewritten.
    void missingPageFile()
    {
        UpdateBench bench({"--cal-lock", "0"});
        QVERIFY2(bench.ready(), bench.error());
        std::filesystem::remove(bench.workDir() / "ARX-Logo.gif");
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(), QStringLiteral("\r\nLdHTML error, ending update now"));
        expectErrorLine(bench, QStringLiteral("Webservice flash save error 5 - Retry."));
        QCOMPARE(bench.w->UpdateState, int16_t(0));
        QVERIFY(bench.w->cmdLdFlash->isEnabled());
        QVERIFY(!bench.w->cmdReboot->isEnabled());
        QCOMPARE(bench.seams.beeps, 3); // the warning, the reload's failure, the update's end

        auto unit = bench.unitState();
        QCOMPARE(unit["idn"], oldIdn);
        QCOMPARE(unit["reboots"], "0");
        QCOMPARE(unit["pending-image"], "1");
        QCOMPARE(unit["pages"], "");
        expectImages(bench);
    }

    // The unit answers no search (its answers come far too late): after the
    // first reboot the factory address is tried and the update goes on;
    // after the second, with no such fallback, it ends.
    void unitAbsentAfterFirstReboot()
    {
        UpdateBench bench({"--cal-lock", "0", "--broadcast-delay", "600000"});
        QVERIFY2(bench.ready(), bench.error());
        bench.link(); // typed by the operator
        QVERIFY(bench.w->cmdLdFlash->isEnabled());
        bench.programFlash();

        QVERIFY(sawResults(bench, QStringLiteral("Waiting for unit to reboot\r\nUnable to Find the UUT 11\r\n"
                                                 "Trying default address\r\nLink created to inst0\r\n"
                                                 "UUT relinked - Updating revisions 1")));
        QCOMPARE(bench.w->txtResults->text(), QStringLiteral("Revision updated - Rebooting now\r\n"
                                                             "Waiting for unit to reboot\r\nUnable to Find the UUT 6"));
        expectErrorLine(bench, QStringLiteral("No Servers found"));
        QCOMPARE(bench.w->UpdateState, int16_t(3));

        auto unit = bench.unitState();
        QCOMPARE(unit["saved.idn"], newIdn);
        QCOMPARE(unit["saved.mac"], originalMac);
        QCOMPARE(unit["reboots"], "2");
    }

    void differentIdentityAfterSecondReboot()
    {
        UpdateBench bench({"--cal-lock", "0", "--reboot-change", "2:serial=999999"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        const std::string reported = "ARX Electronics,6240, 999999,01.10 Ver 18.06.18";
        QCOMPARE(bench.w->txtResults->text(),
                 QString::fromStdString("NewIDN$ = " + newIdn + "\r\nInstring$= " + reported));
        expectErrorLine(bench, QStringLiteral("IDN String not correct"));
        QCOMPARE(bench.w->UpdateState, int16_t(3));

        auto unit = bench.unitState();
        QCOMPARE(unit["idn"], reported);
        QCOMPARE(unit["reboots"], "2");
    }

    void macAddressMismatch()
    {
        UpdateBench bench({"--cal-lock", "0", "--reboot-change", "2:mac=0A0000000002"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(),
                 QString::fromStdString("macaddr$ = " + originalMac + "\r\nInstring$= " + newIdn));
        expectErrorLine(bench, QStringLiteral("MAC Address not correct"));
        QCOMPARE(bench.w->UpdateState, int16_t(3));

        auto unit = bench.unitState();
        QCOMPARE(unit["idn"], newIdn);
        QCOMPARE(unit["mac"], "0A0000000002");
    }

    // The new firmware refuses the serial number the old one reported (a
    // blank in it): the identity read back after the rewrite shows the
    // firmware's default, and the update stops there with the line that says
    // so, never with the success text; the journal keeps the update open.
    void rewriteRefused()
    {
        UpdateBench bench({"--cal-lock", "0", "--idn", "ARX Electronics,6240, 12 456,01.09 Ver 17.11.02"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        const QString reported = QStringLiteral("ARX Electronics,6240, 000000,01.10 Ver 18.06.18");
        QVERIFY2(bench.w->txtResults->text().endsWith("UUT relinked - Updating revisions 1\r\nInstring$= " + reported +
                                                      "\r\nUpdate not finished - relink to the unit to finish it"),
                 qPrintable(bench.w->txtResults->text()));
        QVERIFY(!sawResults(bench, QStringLiteral("verified")));
        expectErrorLine(bench, QStringLiteral("Serial number not correct after the rewrite"));
        QCOMPARE(bench.w->UpdateState, int16_t(2));
        const QList<JournalEntry> entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome, QStringLiteral("stopped"));
        QCOMPARE(entries[0].identity.serial, QStringLiteral("12 456"));

        auto unit = bench.unitState();
        QCOMPARE(unit["reboots"], "1");
        QCOMPARE(unit["idn"], reported.toStdString());
    }

    // The program is killed at one stage of the update: while the flash is
    // programmed, once the unit reboots into the new firmware (which comes
    // up with its default serial number, MAC address and no user identity),
    // or once it reboots after the rewrite. Started again with the same
    // journal, linking to the unit offers to finish that update; Return
    // through every box gives the unit back its own identity, proved after
    // the last reboot.
    void killedThenStartedAgain_data()
    {
        QTest::addColumn<QString>("stage");       // the demo's results line it is killed at
        QTest::addColumn<QString>("stepsKilled"); // the journal's steps then
        QTest::addColumn<QString>("stepsAfter");  // and once finished
        QTest::newRow("flash") << "Programming Factory Code Sector with revision 01.10" << ""
                               << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("first reboot") << "Flash Loaded - Rebooting now" << "flash,pages,reboot-1"
                                      << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("second reboot") << "Revision updated - Rebooting now"
                                       << "flash,pages,reboot-1,rewrite,reboot-2"
                                       << "flash,pages,reboot-1,rewrite,reboot-2,rewrite,reboot-2,verify";
    }

    void killedThenStartedAgain()
    {
        QFETCH(QString, stage);
        QFETCH(QString, stepsKilled);
        QFETCH(QString, stepsAfter);
        UpdateBench bench({"--cal-lock", "1", "--user-idn", "Bench 7 gateway", "--serial", "0412345"});
        QVERIFY2(bench.ready(), bench.error());
        testsupport::Process first = testsupport::spawn(
            {REFLASHER_PATH, "--demo", "--journal", bench.journal.path().toStdString()}, {-1, true});
        QVERIFY(first.started());
        const std::string marker = "results  = " + stage.toStdString();
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (output.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            char chunk[4096];
            const ssize_t n = ::read(first.stdoutFd(), chunk, sizeof chunk);
            if (n <= 0)
                break;
            output.append(chunk, static_cast<size_t>(n));
        }
        QVERIFY2(output.find(marker) != std::string::npos, output.c_str());
        ::kill(first.pid(), SIGKILL);
        first.wait(5s);

        QList<JournalEntry> entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].steps.join(','), stepsKilled);
        QCOMPARE(entries[0].identity.serial, QStringLiteral("0412345"));

        // Started again once the unit is back from a reboot: found and linked.
        std::this_thread::sleep_for(std::chrono::milliseconds(UpdateBench::rebootSilenceMs + 1000));
        for (int attempt = 0; attempt < 20 && bench.w->combSrvrs->currentText().isEmpty(); ++attempt)
            bench.findServer();
        QCOMPARE(bench.w->combSrvrs->currentText(), QStringLiteral("192.168.0.254"));
        bench.link();

        QVERIFY2(!bench.seams.boxes.isEmpty(), qPrintable(bench.w->txtResults->text() + " / " + bench.w->txtError->text()));
        QCOMPARE(bench.seams.boxes.first().title, QStringLiteral("Unfinished update"));
        QVERIFY(bench.seams.boxes.first().text.contains(
            QString::fromStdString("Serial number 0412345, MAC address " + originalMac)));
        QVERIFY2(bench.w->txtResults->text() == done, qPrintable(bench.w->txtError->text()));
        entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome, QStringLiteral("verified"));
        QCOMPARE(entries[0].steps.join(','), stepsAfter);

        expectOwnIdentity(bench, "0412345");
    }

    // The unit's power goes at one moment of the update. The updater's run
    // ends without its success text; the unit, switched on again from what it
    // kept, is found and linked, the unfinished update is offered and
    // finished with the identity the journal captured.
    void powerCutResumes_data()
    {
        QTest::addColumn<QString>("cut");        // unitsim's --power-cut
        QTest::addColumn<QString>("stepsCut");   // the journal's steps when the power went
        QTest::addColumn<QString>("powerOn");    // how the unit came up again
        QTest::addColumn<QString>("stepsAfter"); // and once finished

        // The boot image takes 58 records, a block of the factory image 65;
        // the three images end with record 448, the pages take 449 to 513.
        // The ninth device write is the save right after the rewrite.
        QTest::newRow("factory image records") << "131:config:10003" << "" << "recovery"
                                               << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("between flash and pages") << "449:config:10003" << "flash" << "image"
                                                 << "flash,pages,rewrite,reboot-2,verify";
        QTest::newRow("page records") << "480:config:10003" << "flash" << "image"
                                      << "flash,pages,rewrite,reboot-2,verify";
        QTest::newRow("first reboot received") << "1:config:23" << "flash,pages" << "image"
                                               << "flash,pages,rewrite,reboot-2,verify";
        QTest::newRow("first reboot answered") << "1:config:23:answered" << "flash,pages,reboot-1" << "image"
                                               << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("between the rewrite and its save")
            << "9:core:11" << "flash,pages,reboot-1" << "saved"
            << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("save before the second reboot")
            << "2:config:22" << "flash,pages,reboot-1,rewrite" << "saved"
            << "flash,pages,reboot-1,rewrite,rewrite,reboot-2,verify";
        QTest::newRow("second reboot answered")
            << "2:config:23:answered" << "flash,pages,reboot-1,rewrite,reboot-2" << "saved"
            << "flash,pages,reboot-1,rewrite,reboot-2,rewrite,reboot-2,verify";
    }

    void powerCutResumes()
    {
        QFETCH(QString, cut);
        QFETCH(QString, stepsCut);
        QFETCH(QString, powerOn);
        QFETCH(QString, stepsAfter);
        const std::string serial = "0412345";

        UpdateBench bench({"--cal-lock", "1", "--user-idn", "Bench 7 gateway", "--serial", serial, "--power-cut",
                           cut.toStdString()},
                          true);
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);
        QVERIFY(bench.unitEnded(5s));
        QVERIFY(!sawResults(bench, QStringLiteral("updated and verified")));
        QList<JournalEntry> entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].steps.join(','), stepsCut);
        QCOMPARE(entries[0].identity.serial, QString::fromStdString(serial));
        QCOMPARE(entries[0].identity.mac, QString::fromStdString(originalMac));
        bench.exit();

        QVERIFY2(bench.restartUnit(), bench.error());
        bench.results.clear();
        bench.seams.boxes.clear();
        for (int attempt = 0; attempt < 10 && bench.w->combSrvrs->currentText().isEmpty(); ++attempt)
            bench.findServer();
        QCOMPARE(bench.w->combSrvrs->currentText(), QStringLiteral("192.168.0.254"));
        bench.link();

        QVERIFY2(!bench.seams.boxes.isEmpty(), qPrintable(bench.w->txtResults->text() + " / " + bench.w->txtError->text()));
        QCOMPARE(bench.seams.boxes.first().title, QStringLiteral("Unfinished update"));
        QCOMPARE(bench.w->txtResults->text(), done);
        expectErrorLine(bench, QString());
        entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome, QStringLiteral("verified"));
        QCOMPARE(entries[0].steps.join(','), stepsAfter);

        auto unit = bench.unitState();
        QCOMPARE(QString::fromStdString(unit["power-on"]), powerOn);
        QCOMPARE(unit["idn"], "ARX Electronics,6240, " + serial + ",01.10 Ver 18.06.18");
        QCOMPARE(unit["saved.idn"], unit["idn"]);
        QCOMPARE(unit["mac"], originalMac);
        QCOMPARE(unit["saved.mac"], originalMac);
        QCOMPARE(unit["saved.user-idn"], "Bench 7 gateway");
        QCOMPARE(unit["saved.cal-lock"], "1");
        QCOMPARE(unit["pages"], pages);
    }

    // A rewrite command the unit turns down, or a connection that drops in
    // the middle of a transfer: an update that would leave the unit without
    // its identity stops with a line that says what was not done, never the
    // success text; linking to the unit again offers to finish it, and
    // finishing gives the unit its own identity. A refusal that leaves the
    // identity whole does not stop the update.
    void refusalOrDropThenRelink_data()
    {
        QTest::addColumn<QString>("fault");      // unitsim's --fault
        QTest::addColumn<QString>("line");       // the error line it ends with; empty: verified at once
        QTest::addColumn<QString>("stepsAfter"); // the journal's steps once finished

        // Device writes of a locked unit with a user identity: 1-4 the link,
        // 5 the calibration date query, then the rewrite: 6 CAL:LOCK 0,
        // 7 DIAG:REV, 8 DIAG:SN, 9 *SAV 0, 10 DIAG:IDN?, 11 CAL:IDN, 12 *SAV 0,
        // 13 CAL:DATE, 14 CAL:LOCK 1, 15 *SAV 0. The MAC address is read at
        // the link and written second.
        const QString full = QStringLiteral("flash,pages,reboot-1,rewrite,reboot-2,verify");
        QTest::newRow("lock not opened") << "status=17:core:11:1:6" << "Calibration lock not opened, Error 17"
                                         << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("revision") << "status=17:core:11:1:7" << "Revision not written, Error 17"
                                  << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("serial number") << "status=17:core:11:1:8" << "Serial number not written, Error 17"
                                       << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("MAC address") << "status=17:config:10002:1:2" << "Device MAC address write Error 17"
                                     << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("identity read back") << "status=17:core:11:1:10"
                                            << "device Write Error 17 CmdStr$= DIAG:IDN?"
                                            << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("user identity") << "status=17:core:11:1:11" << "User IDN not written, Error 17"
                                       << "flash,pages,reboot-1,rewrite,reboot-2,verify";
        QTest::newRow("save after the rewrite") << "status=17:core:11:1:9" << "" << full;
        QTest::newRow("lock closed again") << "status=17:core:11:1:14" << "Calibration lock not closed"
                                           << "flash,pages,reboot-1,rewrite,reboot-2,rewrite,reboot-2,verify";
        QTest::newRow("drop in the flash records")
            << "close:config:10003:1:200"
            << "Program space 0 Program Error 3.  M6240BRelr10.bin file missing or not found" << full;
        QTest::newRow("drop in the page records") << "close:config:10003:1:480"
                                                  << "Webservice flash save error 3 - Retry." << "flash," + full;
    }

    void refusalOrDropThenRelink()
    {
        QFETCH(QString, fault);
        QFETCH(QString, line);
        QFETCH(QString, stepsAfter);
        const std::string serial = "0412345";

        UpdateBench bench({"--cal-lock", "1", "--user-idn", "Bench 7 gateway", "--serial", serial, "--fault",
                           fault.toStdString()});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);
        QList<JournalEntry> entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        if (!line.isEmpty()) {
            QVERIFY(!sawResults(bench, QStringLiteral("updated and verified")));
            QCOMPARE(bench.w->txtError->text(), line);
            QCOMPARE(entries[0].outcome, QStringLiteral("stopped"));

            bench.results.clear();
            bench.seams.boxes.clear();
            bench.link();
            QVERIFY2(!bench.seams.boxes.isEmpty(), qPrintable(bench.w->txtResults->text()));
            QCOMPARE(bench.seams.boxes.first().title, QStringLiteral("Unfinished update"));
        }
        QVERIFY2(bench.w->txtResults->text() == done, qPrintable(bench.w->txtError->text()));
        entries = bench.journal.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].outcome, QStringLiteral("verified"));
        QCOMPARE(entries[0].steps.join(','), stepsAfter);

        expectOwnIdentity(bench, serial);
    }

    // The unit refuses a record of the factory image's second block: the boot
    // block is programmed, the factory image only as far as its first block,
    // and nothing else happens.
    void flashRecordRefused()
    {
        // The boot image takes 58 records (57 data records and its block
        // end); the factory image's second block starts at record 124.
        UpdateBench bench({"--cal-lock", "0", "--flash-status", "130:7"});
        QVERIFY2(bench.ready(), bench.error());
        updateLinkedUnit(bench);

        QCOMPARE(bench.w->txtResults->text(), QStringLiteral("Programming Factory Code Sector with revision 01.10"));
        expectErrorLine(bench,
                        QStringLiteral("Program space 0 Program Error 7.  M6240BRelr10.bin file missing or not found"));
        QCOMPARE(bench.w->UpdateState, int16_t(0));
        QVERIFY(bench.w->cmdLdFlash->isEnabled());
        QCOMPARE(bench.seams.boxes.size(), 1); // no reload question

        auto unit = bench.unitState();
        QCOMPARE(unit["idn"], oldIdn);
        QCOMPARE(unit["reboots"], "0");
        QVERIFY(bench.programmedWith("00000", "M6250ABoot.bin"));
        QCOMPARE(std::filesystem::file_size(bench.dumpDir() / "stream-10000.bin"), 65536u);
        QVERIFY(!std::filesystem::exists(bench.dumpDir() / "stream-60000.bin"));
    }

    // Options that cannot work are refused before anything starts: status
    // 2 and a line that says why, no window, no journal.
    void commandLineRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("why");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "Unknown option 'bogus'";
        QTest::newRow("argument") << QStringList{"unit"} << "unexpected argument 'unit'";
        QTest::newRow("batch option without --batch") << QStringList{"--pages", "no"} << "--pages is an option of --batch";
        QTest::newRow("pages neither yes nor no") << QStringList{"--batch", "--pages", "maybe"} << "--pages takes yes or no";
        QTest::newRow("no such port") << QStringList{"--batch", "--interface", "nosuchport0"}
                                      << "there is no network port 'nosuchport0'";
        QTest::newRow("both port options") << QStringList{"--batch", "--interface", "lo", "--interfaces", "lo"}
                                           << "--interface and --interfaces exclude each other";
        QTest::newRow("a port twice") << QStringList{"--batch", "--interfaces", "lo,lo"} << "names a port twice";
        QTest::newRow("no firmware folder") << QStringList{"--batch", "--firmware", "/nonexistent/6240"}
                                            << "no firmware folder";
        QTest::newRow("demo and batch") << QStringList{"--demo", "--batch"} << "exclude each other";
        QTest::newRow("empty journal") << QStringList{"--journal", ""} << "--journal needs a value";
    }

    void commandLineRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, why);
        // Standard error joins the output.
        std::vector<std::string> command{"sh", "-c", "exec \"$0\" \"$@\" 2>&1", REFLASHER_PATH};
        for (const QString &argument : arguments)
            command.push_back(argument.toStdString());
        std::string output;
        QCOMPARE(testsupport::runCommand(command, 10s, -1, &output), 2);
        QVERIFY2(QString::fromStdString(output).contains(why), output.c_str());
    }

    // The program driving itself (--demo) says why and ends with status 1
    // when there is nothing to update.
    void demoEndsWithFailureWhenNotUpdated()
    {
        UpdateBench bench({"--fw-date", "18.07.01"});
        QVERIFY2(bench.ready(), bench.error());
        std::string output;
        QCOMPARE(testsupport::runCommand({REFLASHER_PATH, "--demo", "--journal", (bench.workDir() / "updates.jsonl").string()}, 60s, -1, &output), 1);
        QVERIFY2(output.find("results  = Current firmware is newer than this revision date.") != std::string::npos,
                 output.c_str());
        QVERIFY2(output.find("result: FAILED: the unit was not offered for the update") != std::string::npos,
                 output.c_str());
    }
};

QTEST_MAIN(UpdateE2ETest)
#include "update_e2e_test.moc"
