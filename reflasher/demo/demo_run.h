// The program driving its own window through a whole update (--demo), as
// an operator would: Find Server, Select and Create Link, Prgm Flash, then
// its own check of the unit and Exit. A link that finishes an update left
// unfinished in the journal goes straight to that check. Every change of the report boxes,
// every question and beep is written out as it happens. The exit status is
// 0 only when the unit reports the new identity and its original MAC
// address.
#pragma once

#include "demo/box_watch.h"

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

class DemoSeams;
class Updater;

class DemoRun {
public:
    DemoRun(Updater &updater, DemoSeams &seams, QTextStream &out);

    // Starts the run once the event loop runs.
    void start();
    // Writes one line of the account, with the seconds since the start.
    void print(const QString &line);

private:
    void run();
    bool linked();
    bool updateDone() const;
    bool verified();
    void report(BoxWatch::Box box, const QString &text);
    void end(bool success, const QString &why);

    Updater &updater_;
    DemoSeams &seams_;
    QTextStream &out_;
    QElapsedTimer clock_;
    BoxWatch watch_;
    QString results_;     // what the results box showed last
    QString originalMac_; // read at link time
};
