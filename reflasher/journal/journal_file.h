// The update journal's file: JSON Lines, one record per line, only ever
// appended to. Each append reaches the disk before it returns: the line is
// written and flushed, the file synced through its handle, and when the
// append created the file, its folder is synced as well, so that the new
// name survives a power cut too.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class JournalFile {
public:
    explicit JournalFile(QString path) : path_(std::move(path)) {}
    virtual ~JournalFile() = default;

    const QString &path() const { return path_; }

    // Appends `record` as one compact line. False, with the reason in
    // `why`, when the line could not be made durable.
    bool append(const QJsonObject &record, QString *why);

    // Every record of the file in order. A missing file holds none; a line
    // that is not a JSON object (a line cut short by a crash) is skipped.
    // False, with the reason, when the file exists but cannot be read.
    bool read(QList<QJsonObject> *records, QString *why) const;

protected:
    // The two syncs, overridable so that a test sees them; false with the
    // reason when the system refused.
    virtual bool syncFile(int handle, QString *why);
    virtual bool syncFolder(const QString &folder, QString *why);

private:
    QString path_;
};
