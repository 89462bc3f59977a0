// Select and Create Link, the check of the unit, and Relink against the
// simulated unit at the factory address 192.168.0.254, through the real
// binding and library, on the factory network of namespaces. One network
// serves the whole program: each case starts the unit afresh with the
// identity it needs.
#include "factory_lan.h"
#include "fake_seams.h"
#include "test_journal.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

constexpr size_t factoryUnit = 0; // 192.168.0.254; a second unit serves at 192.168.0.7
const QString factoryAddress = QStringLiteral("192.168.0.254");

// Every unit of these tests is unlocked and has this MAC address unless a
// case says otherwise (later options win).
const std::vector<std::string> unitBase{"--cal-lock", "0", "--mac", "02A0B1C2D3E4"};
const QString macLine = QStringLiteral("\r\nMac Address = 02A0B1C2D3E4");
// The simulated unit's identity with its default maker, model, serial and revision.
QString identity(const QString &date) { return QStringLiteral("ARX Electronics,6240, 123456,01.09 Ver ") + date; }

// The window on the real library. It leaves the library with no connection
// before the unit or the namespaces go.
struct RealWindow {
    LanrpcBinding lanrpc;
    FakeSeams seams;
    TestJournal journal;
    Updater updater{lanrpc, seams, journal.journal};
    Frm1 &w = updater.frm1;

    RealWindow() { w.show(); }
    ~RealWindow()
    {
        if (w.budlink != 0)
            lanrpc.destroy_link(w.budlink);
        lanrpc.disconnectEth488();
    }
    void link(const QString &address)
    {
        w.combSrvrs->setEditText(address);
        w.cmdLink->setEnabled(true);
        QTest::mouseClick(w.cmdLink, Qt::LeftButton);
    }
    // One command through DevIO on the window's link; the reply for a query.
    QString command(const QString &text)
    {
        w.CmdStr = text;
        w.DevIO(w.budlink, w.CmdStr);
        return w.Instring;
    }
};

// How many pixels of `widget`, as drawn, differ from its background colour.
int inkedPixels(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    const QRgb background = widget->palette().color(QPalette::Base).rgb();
    int inked = 0;
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            inked += image.pixel(x, y) != background;
    return inked;
}

} // namespace

class UnitsimLinkTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FactoryLan> lan;

    // The unit at the factory address, started afresh with `options` after
    // the common ones.
    bool startUnit(std::vector<std::string> options = {})
    {
        std::vector<std::string> all = unitBase;
        all.insert(all.end(), options.begin(), options.end());
        return lan->restartUnit(factoryUnit, all);
    }

private slots:
    void initTestCase()
    {
        lan = std::make_unique<FactoryLan>();
        QVERIFY2(lan->ok() && lan->addUnit("192.168.0.254", unitBase) && lan->addUnit("192.168.0.7", unitBase),
                 lan->error());
    }
    void cleanupTestCase() { lan.reset(); }

    void refusedBeforeAnyLink_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("messageBoxes");
        QTest::addColumn<QString>("errorLine");
        QTest::newRow("wrong address") << "192.168.0.7" << 1 << "";
        QTest::newRow("empty box") << "" << 0 << "No server selected - Select server and Retry";
    }
    void refusedBeforeAnyLink()
    {
        QFETCH(QString, box);
        QFETCH(int, messageBoxes);
        QFETCH(QString, errorLine);
        RealWindow window;
        window.link(box);
        QCOMPARE(window.seams.boxes.size(), messageBoxes);
        if (messageBoxes)
            QCOMPARE(window.seams.boxes[0].title, QStringLiteral("Wrong IP address to start update process"));
        QCOMPARE(window.w.txtError->text(), errorLine);
        QCOMPARE(window.seams.beeps, 1);
        QCOMPARE(window.w.budlink, 0);
    }

    void interfaceNameWithoutInst()
    {
        QVERIFY2(startUnit({"--ifname", "gpib0"}), lan->error());
        RealWindow window;
        window.link(factoryAddress);
        QCOMPARE(window.w.txtResults->text(), QStringLiteral("Alert!  Interface name not inst0"));
        QCOMPARE(window.seams.beeps, 1);
        QCOMPARE(window.w.budlink, 0);
        QVERIFY(window.w.txtError->isHidden());
    }

    // The verdict on each kind of unit, and what the link captured of it.
    void verdicts_data()
    {
        QTest::addColumn<QStringList>("options"); // unitsim's, after the common ones
        QTest::addColumn<QString>("oldIdn");      // empty: the unit was not taken on (UpdateState stays 0)
        QTest::addColumn<QString>("userIdn");     // empty: the unit answers the default
        QTest::addColumn<int>("lockstate");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("serverResponse");
        QTest::addColumn<QString>("results");
        QTest::addColumn<bool>("programmable");
        QTest::addColumn<QString>("errorLine");
        QTest::addColumn<int>("beeps");

        const QString older = identity(QStringLiteral("17.11.02"));
        const QString needsUpdating = QStringLiteral("Current firmware dated  171102 needs updating.\r\n"
                                                     "New firmware revision date is 180618.\r\n"
                                                     "Please verify that this is the correct unit to be updated.\r\n"
                                                     "Next press the Program Flash Button to update this unit.");
        const QString sameDate = QStringLiteral("Current firmware dated  180618 is the same as the new revision date.\r\n"
                                                "The current firmware does not need updating.\r\n"
                                                "Press Exit to end this program.");
        const QString newer = QStringLiteral("Current firmware is newer than this revision date.\r\n"
                                             "Press Exit to end this program.");
        const QString noSerial = QStringLiteral("Alert!  No serial number found in the IDN string.\r\n"
                                                "This unit cannot be updated by this program.");
        const QString notAtStart = QStringLiteral(" ARX Electronics,6240, 123456,01.09 Ver 17.11.02");
        const QString twoCommas = QStringLiteral("ARX Electronics,6240, 123456 Ver 17.11.02");
        const QString fiveDigits = QStringLiteral("ARX Electronics,6240, 12345,01.09 Ver 17.11.02");
        const QString model6250 = QStringLiteral("ARX Electronics,6250, 123456,01.09 Ver 17.11.02");
        const QString bench = QStringLiteral("Bench 3 gateway");

        auto row = [](const char *name, const QStringList &options, const QString &oldIdn, const QString &userIdn,
                      int lockstate, const QString &serial, const QString &response, const QString &results,
                      bool programmable, const QString &errorLine, int beeps) {
            QTest::newRow(name) << options << oldIdn << userIdn << lockstate << serial << response << results
                                << programmable << errorLine << beeps;
        };
        row("older firmware", {}, older, "", 0, "123456", older + macLine, needsUpdating, true, "", 0);
        row("same date", {"--fw-date", "18.06.18"}, identity("18.06.18"), "", 0, "123456",
            identity("18.06.18") + macLine, sameDate, true, "", 0);
        row("newer firmware", {"--fw-date", "18.07.01"}, identity("18.07.01"), "", 0, "123456",
            identity("18.07.01") + macLine, newer, false, "", 0);
        row("identity not from the maker", {"--maker", "Other Instruments"}, "", "", 0, "", "",
            "Link created to inst0", false, "", 0);
        row("maker text not at the start", {"--idn", notAtStart}, notAtStart, "", 0, "", "",
            "Link created to inst0\r\nALERT-Unit is not an ARX product\r\nIDN =" + notAtStart, false, "", 0);
        row("not a 6240", {"--model", "6250"}, model6250, "", 0, "", model6250,
            "Alert!  Linked server is not an 6240\r\nRelink to another server or Exit this program.", false, "", 2);
        row("user-defined identity", {"--user-idn", bench}, older, bench, 0, "123456", bench + macLine,
            needsUpdating, true, "", 0);
        row("locked unit", {"--cal-lock", "1"}, older, "", 1, "123456", older + macLine, needsUpdating, true, "", 0);
        row("no serial number: two commas", {"--idn", twoCommas}, twoCommas, "", 0, "", twoCommas + macLine,
            noSerial, false, "", 1);
        row("no serial number: five digits", {"--serial", "12345"}, fiveDigits, "", 0, "", fiveDigits + macLine,
            noSerial, false, "", 1);
        row("MAC address refused", {"--fault", "status=6:config:10002"}, older, "", 0, "", older,
            "Unable to update unit without a MAC Address", false, "Device MAC address read Error 6", 1);
    }
    void verdicts()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, oldIdn);
        QFETCH(QString, userIdn);
        QFETCH(int, lockstate);
        QFETCH(QString, serial);
        QFETCH(QString, serverResponse);
        QFETCH(QString, results);
        QFETCH(bool, programmable);
        QFETCH(QString, errorLine);
        QFETCH(int, beeps);
        std::vector<std::string> unitOptions;
        for (const QString &option : options)
            unitOptions.push_back(option.toStdString());
        QVERIFY2(startUnit(unitOptions), lan->error());

        RealWindow window;
        Frm1 &w = window.w;
        window.link(factoryAddress);

        QCOMPARE(w.txtResults->text(), results);
        QCOMPARE(w.cmdLdFlash->isEnabled(), programmable);
        QCOMPARE(w.txtSvrResp->text(), serverResponse);
        QCOMPARE(w.txtError->isHidden(), errorLine.isEmpty());
        QCOMPARE(w.txtError->text(), errorLine);
        QCOMPARE(window.seams.beeps, beeps);
        QVERIFY(window.seams.boxes.isEmpty());
        // What the update needs later.
        QCOMPARE(w.UpdateState, int16_t(oldIdn.isEmpty() ? 0 : 1));
        QCOMPARE(w.OldIDN, oldIdn);
        QCOMPARE(w.userIDN, userIdn);
        QCOMPARE(w.userIDNFlg, int16_t(userIdn.isEmpty() ? 0 : 1));
        QCOMPARE(w.Lockstate, int16_t(lockstate));
        QCOMPARE(w.SNstring, serial);
        if (serverResponse.endsWith(macLine))
            QCOMPARE(w.macaddr, QStringLiteral("02A0B1C2D3E4"));

        // The link stays for the update; a unit that was locked has been opened.
        QVERIFY(w.budlink != 0);
        QCOMPARE(window.command(QStringLiteral("CAL:LOCK?")), QStringLiteral("0"));
        QCOMPARE(w.Er, int16_t(0));
    }

    void relinkMakesBothLinks()
    {
        QVERIFY2(startUnit(), lan->error());
        RealWindow window;
        window.w.combSrvrs->setEditText(factoryAddress);
        window.w.setResults(QStringLiteral("Server found - relinking"));
        window.updater.link.Relink();
        QCOMPARE(window.w.Er, int16_t(0));
        QVERIFY(window.w.budlink != 0);
        QCOMPARE(window.w.budlink, window.w.LinknumI);
        QVERIFY(window.w.Linknum != window.w.LinknumI);
        QCOMPARE(window.w.txtResults->text(), QStringLiteral("Server found - relinking\r\nLink created to inst0"));
        QVERIFY(window.seams.slept() >= 1.0);

        // A second Relink releases the link and makes a fresh pair.
        const int32_t first = window.w.budlink;
        window.updater.link.Relink();
        QVERIFY(window.w.budlink != 0);
        QVERIFY(window.w.budlink != first);
    }

    // The operator's path up to the verdict, kept as the picture of the
    // window in the documentation: Find Server, the factory unit chosen
    // from the list, Select and Create Link.
    void screenshotAfterLink()
    {
        QVERIFY2(startUnit({"--user-idn", "Bench 3 gateway"}), lan->error());
        RealWindow window;
        Frm1 &w = window.w;
        QTest::mouseClick(w.cmdFindSrvrs, Qt::LeftButton);
        const int entry = w.combSrvrs->findText(factoryAddress);
        QVERIFY(entry >= 0);
        w.combSrvrs->setCurrentIndex(entry);
        QTest::mouseClick(w.cmdLink, Qt::LeftButton);
        QVERIFY(w.cmdLdFlash->isEnabled());
        QVERIFY(w.txtError->isHidden());

        // Text is drawn (the platform found fonts), not only boxes.
        QVERIFY(inkedPixels(w.txtResults) > 500);
        QVERIFY(inkedPixels(w.txtSvrResp) > 200);

        const QString path = QDir(QStringLiteral(REFLASHER_DOCS_DIR)).filePath(QStringLiteral("reflasher-linked.png"));
        QVERIFY(w.grab().save(path, "PNG"));
    }

    void nobodyAtTheFactoryAddress()
    {
        FactoryLan other; // a network of its own with a unit elsewhere only
        QVERIFY2(other.ok() && other.addUnit("192.168.0.7"), other.error());
        RealWindow window;
        window.link(factoryAddress);
        QVERIFY(window.w.txtError->text().startsWith(QStringLiteral("Create interface link error")));
        QVERIFY(window.w.txtError->text().endsWith(QStringLiteral(" - Retry")));
        QVERIFY(window.w.Er != 0);
        QCOMPARE(window.w.budlink, 0);
    }
};

QTEST_MAIN(UnitsimLinkTest)
#include "unitsim_link_test.moc"
