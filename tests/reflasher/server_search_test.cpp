// Find Server, FindSrvrs and the server box.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <QMouseEvent>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Reads every item text in index order, so comparisons see duplicates and stale items as well as
// the count.
QStringList entries(const QComboBox *box)
{
    QStringList list;
    for (int i = 0; i < box->count(); ++i)
        list << box->itemText(i);
    return list;
}

} // namespace

// Every test starts from a window opened in init and closed again in cleanup, so box contents,
// beeps and recorded lanrpc calls never carry over from one test to the next.
class ServerSearchTest : public QObject, WindowFixture {
    Q_OBJECT


    // The box as the operator left it before the search.
    void typeIntoBox(const QString &text)
    {
        w->combSrvrs->addItem(QStringLiteral("10.0.0.9"));
        w->combSrvrs->setEditText(text);
        w->cmdLink->setEnabled(false);
    }

private slots:
    void init()
    {
        openWindow();
    }
    void cleanup() { closeWindow(); }

    void findServerClick_data()
    {
        QTest::addColumn<QByteArrayList>("servers");
        // With -2 the fake's searchResult is left as it is, so the search reports as many servers
        // as the row lists.
        QTest::addColumn<int>("searchResult"); // -2: the number of servers
        QTest::addColumn<QList<int>>("failingFetches");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("errorLine");

        const QString waiting = QStringLiteral("FindServers: Wait while looking for lanrpc Interfaces");
        const QString select = QStringLiteral("\r\nSelect a server and press Create Link");
        const QStringList before{QStringLiteral("10.0.0.9")};
        // When the search finds nothing or fails, the rows expect the box to keep its stale item
        // and the typed text.
        QTest::newRow("no unit") << QByteArrayList{} << -2 << QList<int>{} << before << "typed" << waiting
                                 << "No Servers found";
        QTest::newRow("search failed") << QByteArrayList{} << -1 << QList<int>{} << before << "typed" << waiting
                                       << "Find Server Error-1 - Retry";
        // A single server is put in the edit text ready to link; with several, the rows expect the
        // edit text to be empty so the operator must pick one.
        QTest::newRow("one unit") << QByteArrayList{"192.168.0.254"} << -2 << QList<int>{}
                                  << QStringList{"192.168.0.254"} << "192.168.0.254"
                                  << "FindServers:  1 server found" + select << "";
        QTest::newRow("three units") << QByteArrayList{"192.168.0.254", "192.168.0.7", "192.168.0.31"} << -2
                                     << QList<int>{} << QStringList{"192.168.0.254", "192.168.0.7", "192.168.0.31"}
                                     << "" << "FindServers:  3 servers found" + select << "";
        // Failing fetch index 1 is the second server, and the row expects the first address at
        // that position, as left in the shared buffer, while the list still holds three entries.
        QTest::newRow("second fetch failed")
            << QByteArrayList{"192.168.0.254", "192.168.0.7", "192.168.0.31"} << -2 << QList<int>{1}
            << QStringList{"192.168.0.254", "192.168.0.254", "192.168.0.31"} << ""
            << "FindServers:  3 servers found" + select << "Find Server Fetch Error-1 - Call Tevo";
    }
    void findServerClick()
    {
        QFETCH(QByteArrayList, servers);
        QFETCH(int, searchResult);
        QFETCH(QList<int>, failingFetches);
        QFETCH(QStringList, list);
        QFETCH(QString, boxText);
        QFETCH(QString, results);
        QFETCH(QString, errorLine);
        lanrpc->servers = servers;
        if (searchResult != -2)
            lanrpc->searchResult = searchResult;
        for (int index : failingFetches)
            lanrpc->failingFetches.insert(index);
        typeIntoBox(QStringLiteral("typed"));
        // The old response must be gone afterwards, which proves the click clears the server
        // response line.
        w->setServerResponse(QStringLiteral("old response"));
        w->show();

        QTest::mouseClick(w->cmdFindSrvrs, Qt::LeftButton);

        QCOMPARE(entries(w->combSrvrs), list);
        QCOMPARE(w->combSrvrs->currentText(), boxText);
        QCOMPARE(w->txtResults->text(), results);
        QCOMPARE(w->txtSvrResp->text(), QString());
        expectErrorLine(errorLine);
        // A beep is expected exactly when an error line is expected.
        QCOMPARE(seams->beeps, errorLine.isEmpty() ? 0 : 1);
        QVERIFY(w->cmdLink->isEnabled()); // whatever happened
        // One search, then one fetch per further server, all into one blank buffer.
        QStringList calls{QStringLiteral("findLanrpcServer 0")};
        for (int i = 1; i < servers.size(); ++i)
            calls << QStringLiteral("findLanrpcServer %1").arg(i);
        QCOMPARE(lanrpc->calls, calls);
        // The buffer offered on the first call is 100 spaces followed by a terminating NUL.
        QCOMPARE(lanrpc->offered.first(), QByteArray(100, ' ') + '\0');
    }

    // FindSrvrs empties the box first and writes no progress line; Er
    // changes only through the per-server fetches.
    void findSrvrs_data()
    {
        QTest::addColumn<QByteArrayList>("servers");
        QTest::addColumn<QString>("boxBefore");
        QTest::addColumn<QString>("boxText");
        QTest::addColumn<int>("er");
        QTest::addColumn<bool>("linkEnabled");
        QTest::addColumn<QString>("errorLine");

        // Er stays at the sentinel 99 in the rows with one server or none, since no further fetch
        // runs there.
        QTest::newRow("one unit, box empty before") << QByteArrayList{"192.168.0.254"} << "" << "192.168.0.254" << 99
                                                    << true << "";
        // With two servers and an empty box, Link stays disabled, and it is enabled only when the
        // box held an address beforehand.
        QTest::newRow("two units, box empty before")
            << QByteArrayList{"192.168.0.254", "192.168.0.7"} << "" << "" << 2 << false << "";
        QTest::newRow("two units, box held an address")
            << QByteArrayList{"192.168.0.254", "192.168.0.7"} << "192.168.0.254" << "" << 2 << true << "";
        QTest::newRow("no unit") << QByteArrayList{} << "192.168.0.254" << "" << 99 << true << "No Servers found";
    }
    void findSrvrs()
    {
        QFETCH(QByteArrayList, servers);
        QFETCH(QString, boxBefore);
        QFETCH(QString, boxText);
        QFETCH(int, er);
        QFETCH(bool, linkEnabled);
        QFETCH(QString, errorLine);
        lanrpc->servers = servers;
        typeIntoBox(boxBefore);
        // "progress" must survive, which shows FindSrvrs writes no progress line of its own.
        w->setResults(QStringLiteral("progress"));
        w->Er = 99;

        // Calling the search directly skips the Find Server click handler and its progress and
        // result lines.
        updater->search.FindSrvrs();

        QCOMPARE(w->combSrvrs->currentText(), boxText);
        QCOMPARE(w->combSrvrs->count(), servers.size());
        QCOMPARE(w->Er, int16_t(er));
        QCOMPARE(w->cmdLink->isEnabled(), linkEnabled);
        QCOMPARE(w->txtResults->text(), QStringLiteral("progress"));
        expectErrorLine(errorLine);
    }

    void typingIntoTheBoxEnablesLink()
    {
        w->show();
        // A freshly opened window starts with Link disabled, and typing into the edit line is what
        // enables it.
        QVERIFY(!w->cmdLink->isEnabled());
        QTest::keyClicks(w->combSrvrs->lineEdit(), QStringLiteral("192"));
        QVERIFY(w->cmdLink->isEnabled());
    }

    // While the broadcast search runs, the window answers the desktop: a
    // click that arrives meanwhile is discarded, not kept for later.
    void clickDuringTheSearchIsDiscarded()
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        lanrpc->servers = {"192.168.0.254"};
        bool searchOnItsOwnThread = false;
        const auto windowThread = std::this_thread::get_id();
        // Only the first call (index 0) is the broadcast search; it records whether it runs off
        // the window thread and sleeps so the posted clicks are still queued while it runs.
        lanrpc->onSearch = [&](int32_t index) {
            if (index != 0)
                return;
            searchOnItsOwnThread = std::this_thread::get_id() != windowThread;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        };
        const QPoint centre = w->cmdFindSrvrs->rect().center();
        // A press and a release are queued at the button's centre before the search starts,
        // standing in for a click made during it.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(w->cmdFindSrvrs,
                                        new QMouseEvent(type, QPointF(centre),
                                                        QPointF(w->cmdFindSrvrs->mapToGlobal(centre)), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
        updater->search.FindSrvrs();
        // If the click had been kept for later, it would run here as a Find Server click, adding a
        // second search call and a results line.
        QCoreApplication::processEvents();
        QVERIFY(searchOnItsOwnThread);
        QCOMPARE(lanrpc->callsOf(QStringLiteral("findLanrpcServer")), QStringList{"findLanrpcServer 0"});
        QCOMPARE(w->combSrvrs->currentText(), QStringLiteral("192.168.0.254"));
        QCOMPARE(w->txtResults->text(), QString()); // no Find Server click ran
    }
};

// QTEST_MAIN creates the application object and runs each private slot as a test; the moc include
// is needed because this Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(ServerSearchTest)
#include "server_search_test.moc"
