/*
 * Stores the journal one JSON object per line. Each append writes, flushes and fsyncs the file,
 * and fsyncs the folder as well when that append created the file. read walks the file line by
 * line, keeping only lines that parse as objects.
 */
#include "journal/journal_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }
} // namespace

bool JournalFile::append(const QJsonObject &record, QString *why)
{
    const QFileInfo info(path_);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath())) {
        *why = QStringLiteral("cannot create the folder ") + info.absolutePath();
        return false;
    }
    // Checked before open, which creates the file; only a new file needs its folder synced for the
    // new name.
    const bool created = !info.exists();
    QFile file(path_);
    // Append only: the system puts every write at the end, whatever the
    // file held; nothing already there is ever rewritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *why = file.errorString();
        return false;
    }
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // flush moves Qt's buffer to the system first; fsync alone would miss bytes still held in
    // QFile.
    if (file.write(line) != line.size() || !file.flush()) {
        *why = file.errorString();
        return false;
    }
    if (!syncFile(file.handle(), why))
        return false;
    file.close();
    return !created || syncFolder(info.absolutePath(), why);
}

bool JournalFile::read(QList<QJsonObject> *records, QString *why) const
{
    records->clear();
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return false;
    }
    while (!file.atEnd()) {
        // trimmed drops the line break and surrounding blanks, so empty and blank lines are
        // skipped.
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            records->append(document.object());
    }
    // A read error is only checked after the loop: records parsed so far stay in the list, but
    // false is returned.
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return false;
    }
    return true;
}

bool JournalFile::syncFile(int handle, QString *why)
{
    if (::fsync(handle) == 0)
        return true;
    *why = systemError();
    return false;
}

bool JournalFile::syncFolder(const QString &folder, QString *why)
{
    // O_DIRECTORY makes the open fail when the path is not a folder; O_CLOEXEC keeps the handle
    // from child processes.
    const int handle = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        *why = systemError();
        return false;
    }
    const bool synced = ::fsync(handle) == 0;
    if (!synced)
        *why = systemError();
    ::close(handle);
    return synced;
}
