/*
 * Records each update in the journal file. begin writes the unit's captured identity under a new
 * random id and makes it current; step and outcome add records for the current update or a given
 * one; resume takes an older id up again. append stamps each record with format, station, port,
 * UTC time, id and kind. entries reads the whole file back and folds the records into one entry
 * per update, in the order their identities first appear, so a later outcome or resume overrides
 * what came before.
 */
#include "journal/update_journal.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonValue>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

namespace {

const QString kFormat = QStringLiteral("format");
const QString kStation = QStringLiteral("station");
const QString kPort = QStringLiteral("port");
const QString kTime = QStringLiteral("time");
const QString kUpdate = QStringLiteral("update");
const QString kRecord = QStringLiteral("record");

// UTC with milliseconds; entries parses times with the same format.
QString nowText() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs); }

} // namespace

QJsonObject CapturedIdentity::toJson() const
{
    return {
        {QStringLiteral("idn"), idn},
        {QStringLiteral("serial"), serial},
        {QStringLiteral("mac"), mac},
        {QStringLiteral("userIdn"), hasUserIdn ? QJsonValue(userIdn) : QJsonValue()},
        {QStringLiteral("calLock"), calLock},
        {QStringLiteral("calDate"), calDate},
        {QStringLiteral("revision"), revision},
        {QStringLiteral("firmwareDate"), firmwareDate},
    };
}

CapturedIdentity CapturedIdentity::fromJson(const QJsonObject &record)
{
    CapturedIdentity identity;
    identity.idn = record.value(QStringLiteral("idn")).toString();
    identity.serial = record.value(QStringLiteral("serial")).toString();
    identity.mac = record.value(QStringLiteral("mac")).toString();
    const QJsonValue user = record.value(QStringLiteral("userIdn"));
    identity.hasUserIdn = user.isString();
    identity.userIdn = user.toString();
    // toInt gives 0 when the key is missing or not a number.
    identity.calLock = record.value(QStringLiteral("calLock")).toInt();
    identity.calDate = record.value(QStringLiteral("calDate")).toString();
    identity.revision = record.value(QStringLiteral("revision")).toString();
    identity.firmwareDate = record.value(QStringLiteral("firmwareDate")).toString();
    return identity;
}

bool JournalEntry::finished() const
{
    // Only these three outcomes count as finished; failed, interrupted or no outcome leave the
    // update open.
    return outcome == QLatin1String("verified") || outcome == QLatin1String("abandoned") ||
           outcome == QLatin1String("superseded");
}

UpdateJournal::UpdateJournal(const QString &path, QString station, QString port)
    : UpdateJournal(std::make_unique<JournalFile>(path), std::move(station), std::move(port))
{
}

UpdateJournal::UpdateJournal(std::unique_ptr<JournalFile> file, QString station, QString port)
    : file_(std::move(file)), station_(std::move(station)), port_(std::move(port))
{
}

QString UpdateJournal::stationName() { return QSysInfo::machineHostName(); }

QString UpdateJournal::defaultPath()
{
    QString station = stationName();
    // A slash would put a folder into the file name, so it is replaced: host "bench/2" gives
    // "updates-bench_2.jsonl"; an empty name falls back to "station".
    station.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (station.isEmpty())
        station = QStringLiteral("station");
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/updates-") +
           station + QStringLiteral(".jsonl");
}

bool UpdateJournal::append(const QString &id, const QString &kind, QJsonObject record, QString *why)
{
    // Inserted after the caller's fields, so the stamps overwrite any key of the same name in
    // record.
    record.insert(kFormat, format);
    record.insert(kStation, station_);
    record.insert(kPort, port_);
    record.insert(kTime, nowText());
    record.insert(kUpdate, id);
    record.insert(kRecord, kind);
    QString reason;
    const bool written = file_->append(record, &reason);
    // why may be null; the reason is then collected and dropped.
    if (!written && why != nullptr)
        *why = reason;
    return written;
}

bool UpdateJournal::begin(const CapturedIdentity &identity, QString *why)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!append(id, QStringLiteral("identity"), identity.toJson(), why))
        return false;
    // Set only once the identity record is written, so a failed begin leaves no current update and
    // step refuses.
    current_ = id;
    return true;
}

bool UpdateJournal::resume(const QString &id, const QString &plan, QString *why)
{
    // Set before the append, so the update is current even when the resume record could not be
    // written.
    current_ = id;
    return append(id, QStringLiteral("resume"), {{QStringLiteral("plan"), plan}}, why);
}

bool UpdateJournal::step(const QString &name, const QJsonObject &details, QString *why)
{
    // With no current update, false is returned without setting why.
    if (current_.isEmpty())
        return false;
    QJsonObject record = details;
    record.insert(QStringLiteral("step"), name);
    return append(current_, QStringLiteral("step"), record, why);
}

bool UpdateJournal::outcome(const QString &result, const QString &line, const QString &id, QString *why)
{
    // An empty id means the current update; when both are empty nothing is written.
    const QString update = id.isEmpty() ? current_ : id;
    if (update.isEmpty())
        return false;
    QJsonObject record{{QStringLiteral("outcome"), result}};
    // Written only when not empty; entries reads a missing line as empty.
    if (!line.isEmpty())
        record.insert(QStringLiteral("line"), line);
    return append(update, QStringLiteral("outcome"), record, why);
}

bool UpdateJournal::entries(QList<JournalEntry> *entries, QString *why) const
{
    entries->clear();
    QList<QJsonObject> records;
    if (!file_->read(&records, why))
        return false;
    QHash<QString, qsizetype> index;
    for (const QJsonObject &record : records) {
        const QString id = record.value(kUpdate).toString();
        const QString kind = record.value(kRecord).toString();
        // Records without an update id cannot be tied to an entry and are skipped.
        if (id.isEmpty())
            continue;
        if (kind == QLatin1String("identity")) {
            if (index.contains(id))
                continue; // an update has one identity: the first
            JournalEntry entry;
            entry.id = id;
            entry.station = record.value(kStation).toString();
            entry.started = QDateTime::fromString(record.value(kTime).toString(), Qt::ISODateWithMs);
            entry.port = record.value(kPort).toString();
            entry.identity = CapturedIdentity::fromJson(record);
            // Stored before the append, so entries->size() is the new entry's position.
            index.insert(id, entries->size());
            entries->append(entry);
            continue;
        }
        const auto at = index.constFind(id);
        if (at == index.cend())
            continue; // lines of an update whose identity is not here
        JournalEntry &entry = (*entries)[*at];
        if (kind == QLatin1String("step")) {
            entry.steps.append(record.value(QStringLiteral("step")).toString());
            // stepTimes runs parallel to steps, one time per step name.
            entry.stepTimes.append(QDateTime::fromString(record.value(kTime).toString(), Qt::ISODateWithMs));
        } else if (kind == QLatin1String("outcome")) {
            // The last outcome wins: failed then verified reads as verified.
            entry.outcome = record.value(QStringLiteral("outcome")).toString();
            entry.line = record.value(QStringLiteral("line")).toString();
        } else if (kind == QLatin1String("resume")) {
            entry.outcome.clear(); // taken up again: not stopped any more
            entry.line.clear();
        }
    }
    return true;
}
