// The binding to the real library: where it is found, which names it binds,
// and what a call does when the library or an export is missing. Only calls
// that need no open connection are made here.
#include "link/lanrpc_binding.h"

#include <QTest>

#include <cstring>
#include <filesystem>

class BindingTest : public QObject {
    Q_OBJECT

private slots:
    void findsTheBuiltLibrary()
    {
        LanrpcBinding lanrpc;
        QVERIFY(lanrpc.exports("create_link"));
        QVERIFY(std::filesystem::equivalent(lanrpc.loadedPath(), LANRPC_TEST_LIBRARY));
    }

    // dlsym searches the library's dependencies too; the binding takes only
    // what the library itself defines.
    void bindsOnlyTheLibrarysOwnNames()
    {
        LanrpcBinding lanrpc;
        QVERIFY(lanrpc.exports("device_write"));
        QVERIFY(!lanrpc.exports("getpid"));
        QVERIFY(!lanrpc.exports("malloc"));
        QVERIFY(QByteArray::fromStdString(lanrpc.lastError()).contains("not exported"));
    }

    void callsReachTheLibrary()
    {
        LanrpcBinding lanrpc({LANRPC_TEST_LIBRARY});
        char name[33];
        std::memset(name, ' ', 32);
        name[32] = 0;
        QCOMPARE(lanrpc.interface_name(0, name), 6); // configuration channel not open
        QCOMPARE(QByteArray(name), QByteArray(32, ' '));
        QCOMPARE(lanrpc.device_write(1, 8, "DIAG:IDN?\n"), -1); // no gateway connection
        int32_t link = 77;
        QCOMPARE(lanrpc.destroy_link(link), -1);
        QCOMPARE(link, 77);
    }

    void missingLibraryFailsEveryCall()
    {
        LanrpcBinding lanrpc({"/nonexistent/liblanrpc.so.0"});
        int32_t link = 77;
        QCOMPARE(lanrpc.create_link("192.168.0.254", 0, 0, 0, &link), LanrpcBinding::unbound);
        QCOMPARE(link, 77);
        char buffer[101] = {};
        QCOMPARE(lanrpc.findLanrpcServer(0, buffer), -1);
        QCOMPARE(lanrpc.disconnectEth488(), -1);
        QCOMPARE(lanrpc.reboot(), -1);
        QVERIFY(!lanrpc.lastError().empty());
        QVERIFY(lanrpc.loadedPath().empty());
    }
};

QTEST_MAIN(BindingTest)
#include "binding_test.moc"
