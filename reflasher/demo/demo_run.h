// The program driving its own window through a whole update (--demo), as
// an operator would: Find Server, Select and Create Link, Prgm Flash, then
// its own check of the unit and Exit. A link that finishes an update left
// unfinished in the journal goes straight to that check. Every change of the report boxes,
// every question and beep is written out as it happens. The exit status is
// 0 only when the unit reports the new identity and its original MAC
// address.
//
// The station's run (--batch) is the same run: it may be bound to a network
// port, writes a report of the unit into a folder, and records an
// interruption (Ctrl-C, a request to terminate) in the journal with the way
// to finish the update.
#pragma once

#include "demo/box_watch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

class DemoSeams;
class Updater;

struct RunSettings {
    QString name = QStringLiteral("demo"); // how the run calls itself
    QString reportDir;                     // where the unit's report goes; empty: none
    QString finishCommand;                 // the command that finishes an update this run left unfinished
    int attempts = 1;                      // searches and links before the run gives up on a silent unit
    double retryPause = 5;                 // seconds between them
};

class DemoRun {
public:
    DemoRun(Updater &updater, DemoSeams &seams, QTextStream &out, RunSettings settings = {});

    // Starts the run once the event loop runs.
    void start();
    // Ends the run at once after the signal `number`: the journal records
    // the interruption, the report is written, the way to finish is shown.
    void interrupted(int number);
    // Writes one line of the account, with the seconds since the start.
    void print(const QString &line);

private:
    void run();
    bool linked();
    // Find Server and Select and Create Link, as an operator does them; a
    // unit that is not found or not linked is tried again (a station's unit
    // may still be starting) up to the settings' attempts. False when the
    // run has ended.
    bool foundAndLinked(bool *offered);
    bool updateDone() const;
    bool verified();
    void report(BoxWatch::Box box, const QString &text);
    void end(bool success, const QString &why);
    void writeReport(const QString &outcome, const QString &whatToDo);
    QString lastLine() const;

    Updater &updater_;
    DemoSeams &seams_;
    QTextStream &out_;
    QElapsedTimer clock_;
    BoxWatch watch_;
    QString results_;     // what the results box showed last
    QString originalMac_; // read at link time
    RunSettings settings_;
    QDateTime started_;
    QString afterIdn_; // what the unit reported at the end
    QString afterMac_;
};
