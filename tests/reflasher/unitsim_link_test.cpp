// Select and Create Link and Relink against the simulated unit at the
// factory address 192.168.0.254, through the real binding and library, on
// the factory network of namespaces.
#include "factory_lan.h"
#include "fake_seams.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

namespace {

// The window on the real library. It leaves the library with no connection
// before the namespaces go.
struct RealWindow {
    LanrpcBinding lanrpc;
    FakeSeams seams;
    Updater updater{lanrpc, seams};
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
};

} // namespace

class UnitsimLinkTest : public QObject {
    Q_OBJECT

private slots:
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
        FactoryLan lan;
        QVERIFY2(lan.ok() && lan.addUnit("192.168.0.254") && lan.addUnit("192.168.0.7"), lan.error());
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
        FactoryLan lan;
        QVERIFY2(lan.ok() && lan.addUnit("192.168.0.254", {"--ifname", "gpib0"}), lan.error());
        RealWindow window;
        window.link(QStringLiteral("192.168.0.254"));
        QCOMPARE(window.w.txtResults->text(), QStringLiteral("Alert!  Interface name not inst0"));
        QCOMPARE(window.seams.beeps, 1);
        QCOMPARE(window.w.budlink, 0);
        QVERIFY(window.w.txtError->isHidden());
    }

    void nobodyAtTheFactoryAddress()
    {
        FactoryLan lan;
        QVERIFY2(lan.ok() && lan.addUnit("192.168.0.7"), lan.error());
        RealWindow window;
        window.link(QStringLiteral("192.168.0.254"));
        QVERIFY(window.w.txtError->text().startsWith(QStringLiteral("Create interface link error")));
        QVERIFY(window.w.txtError->text().endsWith(QStringLiteral(" - Retry")));
        QVERIFY(window.w.Er != 0);
        QCOMPARE(window.w.budlink, 0);
    }

    void relinkMakesBothLinks()
    {
        FactoryLan lan;
        QVERIFY2(lan.ok() && lan.addUnit("192.168.0.254"), lan.error());
        RealWindow window;
        window.w.combSrvrs->setEditText(QStringLiteral("192.168.0.254"));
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
};

QTEST_MAIN(UnitsimLinkTest)
#include "unitsim_link_test.moc"
