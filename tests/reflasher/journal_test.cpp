// The update journal: one line per record with its common fields, the
// identity on disk before the first flash record, one line per completed
// step and one for the outcome; append-only; the syncs that make a line
// durable; and an update refused when its journal cannot be written.
#include "window_fixture.h"
#include "window/text_box.h"
#include "window/wrap_button.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QByteArray oldIdn = "ARX Electronics,6240, 123456,01.09 Ver 17.11.02";
const QByteArray newIdn = "ARX Electronics,6240, 123456,01.10 Ver 18.06.18";
const QString done = QStringLiteral("The unit has been reprogrammed and \r\n"
                                    "the IDN string has been updated and verified.\r\n"
                                    "You may now exit this program.");

DeviceReply answer(const QByteArray &text) { return {0, 0, text + '\n'}; }

// Every line of a file as JSON (an empty object for a line that is not).
QList<QJsonObject> fileLines(const QString &path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            lines << QJsonDocument::fromJson(line).object();
    return lines;
}

QString kindOf(const QJsonObject &line)
{
    const QString kind = line.value("record").toString();
    if (kind == "step")
        return "step " + line.value("step").toString();
    if (kind == "outcome")
        return "outcome " + line.value("outcome").toString();
    return kind;
}

// A journal file whose syncs are seen and can be made to fail.
class WatchedFile final : public JournalFile {
public:
    using JournalFile::JournalFile;
    QStringList syncs;
    bool fileSyncFails = false;

protected:
    bool syncFile(int handle, QString *why) override
    {
        syncs << QStringLiteral("file");
        if (fileSyncFails) {
            *why = QStringLiteral("Input/output error");
            return false;
        }
        return JournalFile::syncFile(handle, why);
    }
    bool syncFolder(const QString &folder, QString *why) override
    {
        syncs << QStringLiteral("folder ") + folder;
        return JournalFile::syncFolder(folder, why);
    }
};

} // namespace

class JournalTest : public QObject, WindowFixture {
    Q_OBJECT

    void linkUnit(const QByteArray &lock = "0", const QByteArray &userIdn = "Manufacturer,Model,Serial,Firmware")
    {
        lanrpc->setUnit(oldIdn, lock, userIdn);
        lanrpc->servers = {"192.168.0.254"};
        w->combSrvrs->setEditText(QStringLiteral("192.168.0.254"));
        QTest::mouseClick(w->cmdLink, Qt::LeftButton);
        QVERIFY(w->cmdLdFlash->isEnabled());
        lanrpc->replies[QStringLiteral("DIAG:IDN?")] = answer(newIdn);
        seams->beeps = 0;
    }
    void programFlash() { QTest::mouseClick(w->cmdLdFlash, Qt::LeftButton); }

private slots:
    void init()
    {
        openWindow();
        w->show();
    }
    void cleanup() { closeWindow(); }

    void wholeUpdate_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::addColumn<QByteArray>("userIdn");
        QTest::addColumn<QJsonValue>("recordedUserIdn");
        QTest::newRow("locked, user identity") << QByteArray("1") << QByteArray("Bench 3 gateway")
                                               << QJsonValue("Bench 3 gateway");
        QTest::newRow("unlocked, the default identity")
            << QByteArray("0") << QByteArray("Manufacturer,Model,Serial,Firmware") << QJsonValue();
    }
    // The identity is alone on disk when the first flash record goes out;
    // then one line per step and the outcome, all of the same update.
    void wholeUpdate()
    {
        QFETCH(QByteArray, lock);
        QFETCH(QByteArray, userIdn);
        QFETCH(QJsonValue, recordedUserIdn);
        linkUnit(lock, userIdn);
        lanrpc->replies[QStringLiteral("CAL:DATE?")] = answer("01.03.2017");
        QList<QJsonObject> atFirstFlash;
        lanrpc->onFlashFile = [&](int32_t) {
            if (atFirstFlash.isEmpty())
                atFirstFlash = fileLines(journal->path());
        };
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        programFlash();
        QCOMPARE(w->txtResults->text(), done);

        QCOMPARE(atFirstFlash.size(), 1);
        QCOMPARE(kindOf(atFirstFlash[0]), QStringLiteral("identity"));
        const QList<QJsonObject> lines = fileLines(journal->path());
        QStringList kinds;
        for (const QJsonObject &line : lines)
            kinds << kindOf(line);
        QCOMPARE(kinds, (QStringList{"identity", "step flash", "step pages", "step reboot-1", "step rewrite",
                                     "step reboot-2", "step verify", "outcome verified"}));
        const QString update = lines[0].value("update").toString();
        QVERIFY(!QUuid::fromString(update).isNull());
        for (const QJsonObject &line : lines) {
            QCOMPARE(line.value("format").toInt(), 1);
            QCOMPARE(line.value("station").toString(), QStringLiteral("test-station"));
            QVERIFY(line.value("port").isString());
            QCOMPARE(line.value("port").toString(), QString());
            QCOMPARE(line.value("update").toString(), update);
            const QDateTime time = QDateTime::fromString(line.value("time").toString(), Qt::ISODateWithMs);
            QVERIFY(time.isValid() && time >= before && time <= QDateTime::currentDateTimeUtc());
        }
        const QJsonObject identity = lines[0];
        QCOMPARE(identity.value("idn").toString(), QString::fromLatin1(oldIdn));
        QCOMPARE(identity.value("serial").toString(), QStringLiteral("123456"));
        QCOMPARE(identity.value("mac").toString(), QStringLiteral("0080A3C4D5E6"));
        QCOMPARE(identity.value("userIdn"), recordedUserIdn);
        QCOMPARE(identity.value("calLock").toInt(), lock.toInt());
        QCOMPARE(identity.value("calDate").toString(), QStringLiteral("01.03.2017"));
        QCOMPARE(identity.value("revision").toString(), QStringLiteral("01.09"));
        QCOMPARE(identity.value("firmwareDate").toString(), QStringLiteral("17.11.02"));
        QCOMPARE(lines[4].value("revision").toString(), QStringLiteral("01.10"));
        QCOMPARE(journal->entries().size(), 1);
        QVERIFY(journal->entries()[0].finished());
    }

    // A stopped update stays unfinished, with the line the operator saw.
    void stoppedUpdateStaysUnfinished()
    {
        linkUnit();
        lanrpc->results["mac_address"] = {5};
        programFlash();
        const QList<JournalEntry> entries = journal->entries();
        QCOMPARE(entries.size(), 1);
        QVERIFY(!entries[0].finished());
        QCOMPARE(entries[0].lastStep(), QStringLiteral("reboot-1"));
        const QJsonObject last = fileLines(journal->path()).last();
        QCOMPARE(kindOf(last), QStringLiteral("outcome stopped"));
        QCOMPARE(last.value("line").toString(), w->txtError->text());
    }

    // Whatever the file held stays as it was, byte for byte; a line that is
    // not a record (cut short by a crash) is passed over when reading.
    void appendOnly()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("updates.jsonl");
        const QByteArray before = "{\"format\":1,\"record\":\"identity\",\"update\":\"a\"}\n{\"format\":1,\"rec";
        QFile seed(path);
        QVERIFY(seed.open(QIODevice::WriteOnly));
        seed.write(before);
        seed.close();

        JournalFile file(path);
        QString why;
        QVERIFY(file.append({{"n", 1}}, &why));
        QVERIFY(file.append({{"n", 2}}, &why));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray bytes = after.readAll();
        QVERIFY(bytes.startsWith(before));
        QCOMPARE(bytes.mid(before.size()), QByteArray("{\"n\":1}\n{\"n\":2}\n"));

        QList<QJsonObject> records;
        QVERIFY(file.read(&records, &why));
        QCOMPARE(records.size(), 2); // the first line; the cut one joined the next and is not JSON
        QCOMPARE(records[1].value("n").toInt(), 2);
    }

    // Every line is synced through the file's handle; the folder only when
    // the line created the file.
    void syncsEveryLineAndTheFolderOnce()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("station/updates.jsonl");
        WatchedFile file(path);
        QString why;
        QVERIFY(file.append({{"n", 1}}, &why));
        QCOMPARE(file.syncs, (QStringList{"file", "folder " + QFileInfo(path).absolutePath()}));
        QVERIFY(file.append({{"n", 2}}, &why));
        QCOMPARE(file.syncs.size(), 3);
        QCOMPARE(file.syncs.last(), QStringLiteral("file"));
    }

    void updateRefusedWithoutJournal_data()
    {
        QTest::addColumn<QString>("where"); // the journal's path, in a fresh folder
        QTest::addColumn<bool>("syncFails");
        QTest::addColumn<QString>("why");   // empty: whatever the system says
        // (A journal that cannot even be read stops the link already: resume_test.)
        QTest::newRow("its folder is a file") << "file/updates.jsonl" << false << "";
        QTest::newRow("the sync fails") << "updates.jsonl" << true << "Input/output error";
    }
    // Nothing is programmed; the error line says why; Program Flash stays.
    void updateRefusedWithoutJournal()
    {
        QFETCH(QString, where);
        QFETCH(bool, syncFails);
        QFETCH(QString, why);
        QTemporaryDir folder;
        QFile file(folder.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString path = folder.filePath(where);
        auto watched = std::make_unique<WatchedFile>(path);
        watched->fileSyncFails = syncFails;
        UpdateJournal broken(std::move(watched), QStringLiteral("test-station"));
        closeWindow();
        openWindow(&broken);
        w->show();
        linkUnit();

        programFlash();

        const QString prefix = QStringLiteral("Update not started: the update journal ") + path + " cannot be written (";
        QVERIFY2(!w->txtError->isHidden() && w->txtError->text().startsWith(prefix), qPrintable(w->txtError->text()));
        const QString reason = w->txtError->text().mid(prefix.size()).chopped(1);
        QVERIFY(!reason.isEmpty());
        if (!why.isEmpty())
            QCOMPARE(reason, why);
        QVERIFY(w->txtError->text().endsWith(')'));
        QVERIFY(lanrpc->callsOf("flash_file").isEmpty());
        QCOMPARE(w->UpdateState, int16_t(1));
        QVERIFY(w->cmdLdFlash->isEnabled());
        QCOMPARE(seams->beeps, 2); // the warning's and the error line's
        QCOMPARE(w->txtResults->text(), QStringLiteral("Warning - Do not Exit this program until told to do so"));
    }
};

QTEST_MAIN(JournalTest)
#include "journal_test.moc"
