// The report of one unit's update in a station's run (--batch
// --report-dir): one JSON file per unit, named after its serial number,
// network port and start time, with the identity before (as the journal
// captured it) and after (as the unit reported it at the end), each step
// with its duration, the outcome and, when the unit did not prove its
// identity, the line it ended with and what to do next.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

class UpdateJournal;

struct UnitOutcome {
    QString outcome;     // verified, failed or interrupted
    QString line;        // the last line of the run (error or progress)
    QString whatToDo;    // on failure: the operator's next step
    QString afterIdn;    // what the unit reported at the end; empty when unknown
    QString afterMac;
    QDateTime started;   // the run's start and end (UTC)
    QDateTime ended;
};

// The report as a JSON object, from the journal's entry of `updateId` (none
// when the update never began) and the outcome.
QJsonObject unitReport(const UpdateJournal &journal, const QString &updateId, const UnitOutcome &outcome);

// Writes it into `folder` (created when missing); the file written, or an
// empty text with `why` set.
QString writeUnitReport(const QString &folder, const QJsonObject &report, QString *why);
