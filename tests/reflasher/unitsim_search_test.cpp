// Find Server through the real library's broadcast search, on the factory
// network of namespaces with 0, 1 and 3 simulated units.
#include "factory_lan.h"
#include "fake_seams.h"
#include "test_journal.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

// Runs Find Server through the real lanrpc binding on a factory network built for each row, with
// zero, one or three simulated units. It checks the server list, the box text, the results and
// error lines, the beep count and whether Create Link is enabled. Each row builds its own network,
// Updater and window, so nothing carries over between rows.
class UnitsimSearchTest : public QObject {
    Q_OBJECT

private slots:
    void findServer_data()
    {
        QTest::addColumn<QStringList>("units"); // in the order they answer
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("errorLine");
        const QString select = QStringLiteral("\r\nSelect a server and press Create Link");
        // With no unit, the results keep only the waiting line, and the error line shows with one
        // beep. One unit is put into the box text, while several leave the box empty for the
        // operator to choose.
        QTest::newRow("no unit") << QStringList{} << "" << "FindServers: Wait while looking for lanrpc Interfaces"
                                 << "No Servers found";
        QTest::newRow("one unit") << QStringList{"192.168.0.254"} << "192.168.0.254"
                                  << "FindServers:  1 server found" + select << "";
        QTest::newRow("three units") << QStringList{"192.168.0.254", "192.168.0.7", "192.168.0.31"} << ""
                                     << "FindServers:  3 servers found" + select << "";
    }
    void findServer()
    {
        QFETCH(QStringList, units);
        QFETCH(QString, boxText);
        QFETCH(QString, results);
        QFETCH(QString, errorLine);
        FactoryLan lan;
        QVERIFY2(lan.ok(), lan.error());
        // Each unit is given 60 more of broadcast delay than the one before (0, 60, 120), so the
        // list must come out in the order the row gives.
        for (int i = 0; i < units.size(); ++i) // later units answer later
            QVERIFY2(lan.addUnit(units[i].toStdString(), {"--broadcast-delay", std::to_string(60 * i)}), lan.error());

        LanrpcBinding lanrpc;
        FakeSeams seams;
        TestJournal journal;
        Updater updater(lanrpc, seams, journal.journal);
        Frm1 &w = updater.frm1;
        w.show();
        QTest::mouseClick(w.cmdFindSrvrs, Qt::LeftButton);

        QStringList listed;
        for (int i = 0; i < w.combSrvrs->count(); ++i)
            listed << w.combSrvrs->itemText(i);
        QCOMPARE(listed, units);
        QCOMPARE(w.combSrvrs->currentText(), boxText);
        QCOMPARE(w.txtResults->text(), results);
        QCOMPARE(w.txtError->isHidden(), errorLine.isEmpty());
        QCOMPARE(w.txtError->text(), errorLine);
        QCOMPARE(seams.beeps, errorLine.isEmpty() ? 0 : 1);
        // Create Link stays enabled whatever the search found, even when nothing answered.
        QVERIFY(w.cmdLink->isEnabled());
    }
};

QTEST_MAIN(UnitsimSearchTest)
#include "unitsim_search_test.moc"
