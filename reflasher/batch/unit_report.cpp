/*
 * Builds a JSON report of one unit's update from the run's outcome and the matching journal entry,
 * then writes it atomically under a name made of the serial, the port and the start time. The
 * entry supplies the "before" identity and the steps' times, and only steps recorded during this
 * run are listed. writeUnitReport reads "before.serial", "port" and "started" back from the object
 * unitReport built, so the keys of the two functions must agree.
 */
#include "batch/unit_report.h"

#include "journal/update_journal.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {

// Times are written in UTC with milliseconds, the form writeUnitReport parses back from "started".
QString timeText(const QDateTime &time) { return time.toUTC().toString(Qt::ISODateWithMs); }

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

} // namespace

QJsonObject unitReport(const UpdateJournal &journal, const QString &updateId, const UnitOutcome &outcome)
{
    QJsonObject report{
        {QStringLiteral("format"), 1},
        {QStringLiteral("station"), UpdateJournal::stationName()},
        {QStringLiteral("port"), journal.port()},
        {QStringLiteral("journal"), journal.path()},
        {QStringLiteral("update"), updateId.isEmpty() ? QJsonValue() : QJsonValue(updateId)},
        {QStringLiteral("started"), timeText(outcome.started)},
        {QStringLiteral("ended"), timeText(outcome.ended)},
        {QStringLiteral("seconds"), secondsBetween(outcome.started, outcome.ended)},
        {QStringLiteral("outcome"), outcome.outcome},
        {QStringLiteral("line"), outcome.line},
    };
    // whatToDo appears only when the outcome is not "verified".
    if (outcome.outcome != QLatin1String("verified"))
        report.insert(QStringLiteral("whatToDo"), outcome.whatToDo);

    QList<JournalEntry> entries;
    QString why;
    const JournalEntry *entry = nullptr;
    // If the journal cannot be read or no entry has the id, "before" is null and the steps are
    // empty. When ids are duplicated, the last matching entry wins.
    if (!updateId.isEmpty() && journal.entries(&entries, &why))
        for (const JournalEntry &candidate : entries)
            if (candidate.id == updateId)
                entry = &candidate;

    report.insert(QStringLiteral("before"), entry ? QJsonValue(entry->identity.toJson()) : QJsonValue());
    report.insert(QStringLiteral("after"),
                  outcome.afterIdn.isEmpty() && outcome.afterMac.isEmpty()
                      ? QJsonValue()
                      : QJsonValue(QJsonObject{{QStringLiteral("idn"), outcome.afterIdn},
                                               {QStringLiteral("mac"), outcome.afterMac}}));
    QJsonArray steps;
    if (entry) {
        // Each step lasted from the record before it (the identity record
        // for the first, or the run's start when the update was taken up
        // again) to its own.
        QDateTime previous = std::max(entry->started, outcome.started);
        // Example: the entry started at 10:00:00, the run at 10:00:05, and the steps were recorded
        // at 10:00:03 and 10:00:09. The first step is skipped as earlier work; the second lasts
        // from 10:00:05, which gives 4 s.
        for (qsizetype i = 0; i < entry->steps.size(); ++i) {
            const QDateTime at = entry->stepTimes.value(i);
            if (at < outcome.started)
                continue; // done by an earlier run
            steps.append(QJsonObject{{QStringLiteral("step"), entry->steps[i]},
                                     {QStringLiteral("time"), timeText(at)},
                                     {QStringLiteral("seconds"), secondsBetween(previous, at)}});
            previous = at;
        }
    }
    report.insert(QStringLiteral("steps"), steps);
    return report;
}

QString writeUnitReport(const QString &folder, const QJsonObject &report, QString *why)
{
    if (!QDir().mkpath(folder)) {
        *why = QStringLiteral("cannot make the folder ") + folder;
        return {};
    }
    const QJsonObject before = report.value(QStringLiteral("before")).toObject();
    QString serial = before.value(QStringLiteral("serial")).toString();
    // A missing serial or port becomes "unknown" or "any", so the name always has all three parts.
    if (serial.isEmpty())
        serial = QStringLiteral("unknown");
    QString port = report.value(QStringLiteral("port")).toString();
    if (port.isEmpty())
        port = QStringLiteral("any");
    const QString started = QDateTime::fromString(report.value(QStringLiteral("started")).toString(), Qt::ISODateWithMs)
                                .toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = QStringLiteral("unit-%1-%2-%3.json").arg(serial, port, started);
    // A "/" in the serial or the port becomes "_", so the name cannot reach into a subfolder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = QDir(folder).filePath(name);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial report. On failure, why gets the error and the returned path is
    // empty.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report).toJson()) < 0 || !file.commit()) {
        *why = file.errorString();
        return {};
    }
    return path;
}
