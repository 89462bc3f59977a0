// A station's run over several network ports at once (--batch --interfaces
// IF1,IF2,...): one child process of this program per port, each the
// station's run of one unit bound to its port (--batch --interface IF).
// Every line a child prints is shown as it comes, led by its port; at the
// end a table sums up each unit (port, serial number, firmware before and
// after, outcome, time), read from the children's reports. Ctrl-C or a
// request to terminate is passed on to the children, which record it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

struct StationPlan {
    QStringList interfaces; // one unit behind each
    QStringList childOptions; // options every child gets besides --batch, --interface and --report-dir
    QString reportDir;      // empty: the reports go to a temporary folder
};

// 0 only when every unit proved its new identity.
int runStation(const StationPlan &plan, QTextStream &out);
