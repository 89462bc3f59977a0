// The station's record of its updates (JSON Lines, append-only; see
// journal_file.h). Every line carries the format version, the station (the
// host name), the network port the program is bound to (empty when it is
// bound to none), a UTC time stamp and the id of the update it belongs to.
//
//   identity  the unit as captured at link time, on disk before the first
//             flash record is sent
//   resume    an unfinished update taken up again, and how
//   step      one completed step: flash, pages, reboot-1, rewrite, reboot-2,
//             verify
//   outcome   verified; stopped (the line the operator was shown);
//             interrupted (the program was told to end); abandoned (the
//             operator declined to finish it); superseded (a later update of
//             the same unit began)
//
// An update is finished once it is verified, abandoned or superseded; any
// other is unfinished, and its identity record is all that is left of the
// unit's own identity.
#pragma once

#include "journal/journal_file.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// What the update must give back to the unit, as read at link time.
struct CapturedIdentity {
    QString idn;          // the identity reply
    QString serial;       // the serial number text taken from it
    QString mac;          // 12 hexadecimal digits
    bool hasUserIdn = false;
    QString userIdn;      // the user-defined identity, when hasUserIdn
    int calLock = 0;      // 1: the calibration lock was on
    QString calDate;      // the calibration date reply; empty when it could not be read
    QString revision;     // the old firmware's revision ("01.09")
    QString firmwareDate; // the old firmware's date ("17.11.02")

    QJsonObject toJson() const;
    static CapturedIdentity fromJson(const QJsonObject &record);
};

// One update as the journal tells it.
struct JournalEntry {
    QString id;
    QString station;
    QDateTime started; // time of the identity record (UTC)
    CapturedIdentity identity;
    QString port;      // the network port it began on; empty: none
    QStringList steps; // completed steps, in order
    QList<QDateTime> stepTimes; // when each was recorded (UTC)
    QString outcome;   // the last outcome recorded; empty when none
    QString line;      // the line recorded with it

    bool finished() const;
    // The last completed step; empty when none.
    QString lastStep() const { return steps.isEmpty() ? QString() : steps.last(); }
};

class UpdateJournal {
public:
    static constexpr int format = 1;

    UpdateJournal(const QString &path, QString station, QString port = {});
    UpdateJournal(std::unique_ptr<JournalFile> file, QString station, QString port = {});

    // This host's name, the station every line names.
    static QString stationName();
    // The station's own journal under the user's application data folder.
    static QString defaultPath();

    const QString &path() const { return file_->path(); }
    // The network port the program is bound to; empty when none.
    const QString &port() const { return port_; }
    // The update the lines below go to; empty before begin() or resume().
    const QString &currentUpdate() const { return current_; }

    // A new update: its identity record, durable before this returns.
    bool begin(const CapturedIdentity &identity, QString *why);
    // Takes up the unfinished update `id` again; `plan` says how.
    bool resume(const QString &id, const QString &plan, QString *why = nullptr);
    bool step(const QString &name, const QJsonObject &details = {}, QString *why = nullptr);
    // The current update's outcome (or that of `id` when given).
    bool outcome(const QString &result, const QString &line = {}, const QString &id = {}, QString *why = nullptr);

    // Every update of the journal, oldest first.
    bool entries(QList<JournalEntry> *entries, QString *why) const;

private:
    bool append(const QString &id, const QString &kind, QJsonObject record, QString *why);

    std::unique_ptr<JournalFile> file_;
    QString station_;
    QString port_;
    QString current_;
};
