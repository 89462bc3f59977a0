// DevIO: what goes to the library, what comes back into Instring, and the
// error lines.
#include "window_fixture.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

// Each test gets a fresh window w from openWindow, a stub lanrpc that records calls, written text
// and offered buffers, and seams that count beeps.
class DevIOTest : public QObject, WindowFixture {
    Q_OBJECT


    void send(const QString &command)
    {
        // Instring is preset to "previous" so each row can see whether DevIO replaced it. Link 7
        // then appears in every recorded call.
        w->budlink = 7;
        w->Instring = QStringLiteral("previous");
        w->CmdStr = command;
        w->DevIO(w->budlink, w->CmdStr);
    }

private slots:
    void init()
    {
        openWindow();
    }
    void cleanup() { closeWindow(); }

    // Each row gives a command, the stub's reply bytes, whether a read is expected, and the
    // Instring that should result.
    void replies_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("instring");

        QTest::newRow("command: written, nothing read") << "CAL:LOCK 0" << QByteArray() << false << "previous";
        QTest::newRow("query answered 1") << "CAL:LOCK?" << QByteArray("1\n") << true << "1";
        // A read follows when the command contains '?' anywhere, not only at its end.
        QTest::newRow("question mark inside") << "DIAG:IDN?X" << QByteArray("x\n") << true << "x";
        const QByteArray longReply = QByteArray(95, 'A') + "     " + QByteArray(20, 'B');
        // The reply is 95 A, 5 blanks and 20 B, 120 bytes in all. The read asks for only 100
        // bytes, which gives 95 A and 5 blanks. With no line feed, the trailing blanks are dropped
        // and Instring is the 95 A.
        QTest::newRow("100 bytes and more, no line feed")
            << "DIAG:IDN?" << longReply << true << QString(95, QLatin1Char('A'));
        QTest::newRow("CR LF ending keeps the CR") << "DIAG:IDN?" << QByteArray("ARX\r\n") << true << "ARX\r";
        QTest::newRow("blank before the line feed stays")
            << "DIAG:IDN?" << QByteArray("abc \n") << true << "abc ";
        QTest::newRow("only the first line") << "DIAG:IDN?" << QByteArray("one\ntwo\n") << true << "one";
        QTest::newRow("empty reply") << "DIAG:IDN?" << QByteArray() << true << "";
    }
    void replies()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, reply);
        QFETCH(bool, reads);
        QFETCH(QString, instring);
        // The stub keys on the command and holds the write status, the read status and the reply
        // bytes.
        lanrpc->replies[command] = {0, 0, reply};
        send(command);

        // DevIO appends a line feed to the command. The read asks link 7 for 100 bytes with 10,
        // the line feed, as terminating character.
        QCOMPARE(lanrpc->written, QByteArrayList{command.toLatin1() + '\n'});
        QStringList calls{QStringLiteral("device_write 7 8")};
        if (reads)
            calls << QStringLiteral("device_read 7 128 100 10");
        QCOMPARE(lanrpc->calls, calls);
        if (reads) // the reply buffer: 100 blanks and a terminating zero
            QCOMPARE(lanrpc->offered, QByteArrayList{QByteArray(100, ' ') + '\0'});
        QCOMPARE(w->Instring, instring);
        QCOMPARE(w->Er, int16_t(0));
        QCOMPARE(w->MsgSentFlg, int16_t(1));
        QVERIFY(w->txtError->isHidden());
        QCOMPARE(seams->beeps, 0);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("writeStatus");
        QTest::addColumn<int>("readStatus");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("er");
        QTest::addColumn<QString>("instring");

        // A status of zero or more is printed after a blank, and a negative one with its minus
        // sign in that place.
        QTest::newRow("write status 4") << "CAL:LOCK?" << 4 << 0 << "device Write Error 4 CmdStr$= CAL:LOCK?" << 4
                                        << "previous";
        QTest::newRow("write status -1") << "CAL:LOCK 1" << -1 << 0 << "device Write Error-1 CmdStr$= CAL:LOCK 1"
                                         << -1 << "previous";
        // After a failed read, Instring keeps the 100 blanks of the offered buffer.
        QTest::newRow("read time-out") << "DIAG:IDN?" << 0 << 15 << "Device Read Error 15 CmdStr$= DIAG:IDN?" << 15
                                       << QString(100, QLatin1Char(' '));
        // Er takes only the low 16 bits: 0x20000 gives 0, so no error, and 0x1FFFF gives -1.
        QTest::newRow("read status in the high half only") << "DIAG:IDN?" << 0 << 0x20000 << "" << 0 << "";
        QTest::newRow("read status, low 16 bits negative")
            << "DIAG:IDN?" << 0 << 0x1FFFF << "Device Read Error-1 CmdStr$= DIAG:IDN?" << -1
            << QString(100, QLatin1Char(' '));
    }
    void failures()
    {
        QFETCH(QString, command);
        QFETCH(int, writeStatus);
        QFETCH(int, readStatus);
        QFETCH(QString, line);
        QFETCH(int, er);
        QFETCH(QString, instring);
        lanrpc->replies[command] = {writeStatus, readStatus, QByteArray()};
        send(command);

        QCOMPARE(w->Er, int16_t(er));
        QCOMPARE(w->Instring, instring);
        // The size is compared with a bool, so it is 1 only when the write succeeded and the
        // command holds '?', and 0 otherwise.
        QCOMPARE(lanrpc->callsOf(QStringLiteral("device_read")).size(), writeStatus == 0 && command.contains('?'));
        expectErrorLine(line);
        // Each error line shown comes with exactly one beep.
        QCOMPARE(seams->beeps, line.isEmpty() ? 0 : 1);
        // Only a written command counts as traffic for the keep-alive tick.
        QCOMPARE(w->MsgSentFlg, int16_t(writeStatus == 0 ? 1 : 0));
    }

    // An error line left by a failed write is hidden again by the next successful DevIO call.
    void nextCommandHidesTheErrorLine()
    {
        lanrpc->replies[QStringLiteral("CAL:LOCK?")] = {4, 0, {}};
        send(QStringLiteral("CAL:LOCK?"));
        QVERIFY(!w->txtError->isHidden());
        send(QStringLiteral("CAL:LOCK 0"));
        QVERIFY(w->txtError->isHidden());
    }
};

QTEST_MAIN(DevIOTest)
#include "devio_test.moc"
