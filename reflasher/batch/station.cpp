/*
 * Starts one child of this same program per interface, each given --batch, its --interface and the
 * shared report folder, then runs the event loop until every started child has finished. Child
 * output is shown line by line under its port name, and a line carrying "report: " records where
 * that child wrote its report. After the loop, a column-aligned table built from those report
 * files is printed, followed by a verdict line. An interrupt sends terminate to every unfinished
 * child.
 */
#include "batch/station.h"

#include "batch/interrupt_watch.h"
#include "link/identity_fields.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Per-port state. exitCode stays -1 for a child that never started, so such a port counts as a
// failure in the verdict.
struct Port {
    QString name;
    std::unique_ptr<QProcess> process;
    QByteArray pending; // output not yet ended by a line feed
    QString reportPath;
    int exitCode = -1;
    bool done = false;
    QElapsedTimer clock;
    double seconds = 0;
};

// The firmware part of an identity ("01.09 Ver 17.11.02").
QString firmwareOf(const QString &idn)
{
    // A missing or empty firmware part shows as "-", so the column is never blank.
    const QString firmware = identityFields(idn).firmware.trimmed();
    return firmware.isEmpty() ? QStringLiteral("-") : firmware;
}

// Pads the text to width; passing false means longer text is not cut.
QString cell(const QString &text, int width) { return text.leftJustified(width, QLatin1Char(' '), false); }

void printSummary(const std::vector<Port> &ports, QTextStream &out)
{
    struct Row {
        QString port, serial, before, after, outcome, time;
    };
    // The header row is added first, so it takes part in the column widths.
    QList<Row> rows{{QStringLiteral("port"), QStringLiteral("serial"), QStringLiteral("before"),
                     QStringLiteral("after"), QStringLiteral("outcome"), QStringLiteral("time")}};
    for (const Port &port : ports) {
        QJsonObject report;
        QFile file(port.reportPath);
        if (!port.reportPath.isEmpty() && file.open(QIODevice::ReadOnly))
            report = QJsonDocument::fromJson(file.readAll()).object();
        const QJsonObject before = report.value(QStringLiteral("before")).toObject();
        const QJsonObject after = report.value(QStringLiteral("after")).toObject();
        QString outcome = report.value(QStringLiteral("outcome")).toString();
        // A port with no readable report, such as one whose child failed to start or died, shows
        // its exit code instead.
        if (outcome.isEmpty())
            outcome = QStringLiteral("no report (exit %1)").arg(port.exitCode);
        const QString serial = before.value(QStringLiteral("serial")).toString();
        rows.append({port.name, serial.isEmpty() ? QStringLiteral("-") : serial,
                     firmwareOf(before.value(QStringLiteral("idn")).toString()),
                     firmwareOf(after.value(QStringLiteral("idn")).toString()), outcome,
                     QStringLiteral("%1 s").arg(port.seconds, 0, 'f', 1)});
    }
    // Each column is as wide as its widest cell, header included. Cells are joined by two spaces,
    // and each line is trimmed so the last column leaves no trailing spaces.
    QList<int> widths(6, 0);
    for (const Row &row : rows) {
        const QStringList cells{row.port, row.serial, row.before, row.after, row.outcome, row.time};
        for (int i = 0; i < 6; ++i)
            widths[i] = std::max(widths[i], static_cast<int>(cells[i].size()));
    }
    out << Qt::endl;
    for (const Row &row : rows) {
        const QStringList cells{row.port, row.serial, row.before, row.after, row.outcome, row.time};
        QString line;
        for (int i = 0; i < 6; ++i)
            line += (i ? QStringLiteral("  ") : QString()) + cell(cells[i], widths[i]);
        out << line.trimmed() << Qt::endl;
    }
    for (const Port &port : ports)
        if (!port.reportPath.isEmpty())
            out << "report " << port.name << ": " << port.reportPath << Qt::endl;
}

void takeOutput(Port &port, QTextStream &out)
{
    // Output is appended and only whole lines are printed; a trailing piece without a line feed
    // waits in pending for the next read.
    port.pending += port.process->readAll();
    for (qsizetype end = port.pending.indexOf('\n'); end >= 0; end = port.pending.indexOf('\n')) {
        const QString line = QString::fromLocal8Bit(port.pending.left(end));
        port.pending.remove(0, end + 1);
        out << '[' << port.name << "] " << line << Qt::endl;
        static const QString reportMark = QStringLiteral("report: ");
        const qsizetype at = line.indexOf(reportMark);
        // A "report: " line containing NOT WRITTEN is skipped. reportPath then stays empty, and
        // the summary falls back to the exit code.
        if (at >= 0 && !line.contains(QLatin1String("NOT WRITTEN")))
            port.reportPath = line.mid(at + reportMark.size()).trimmed();
    }
}

} // namespace

int runStation(const StationPlan &plan, QTextStream &out)
{
    // The temporary folder lives until runStation returns, so the summary can still read the
    // reports in it when no report folder was given.
    QTemporaryDir scratch;
    const QString reportDir = plan.reportDir.isEmpty() ? scratch.path() : plan.reportDir;
    // The vector is sized up front and never resized, so the Port references captured by the
    // lambdas stay valid.
    std::vector<Port> ports(static_cast<size_t>(plan.interfaces.size()));
    qsizetype running = 0;
    bool interrupted = false;

    // Runs from the event loop. Each unfinished child is sent terminate, and the loop still ends
    // through those children's finished signals.
    const InterruptWatch interrupt([&](int) {
        interrupted = true;
        out << "station: interrupted; the units' runs record it and end" << Qt::endl;
        for (Port &port : ports)
            if (!port.done)
                port.process->terminate();
    });

    for (qsizetype i = 0; i < plan.interfaces.size(); ++i) {
        Port &port = ports[static_cast<size_t>(i)];
        port.name = plan.interfaces[i];
        port.process = std::make_unique<QProcess>();
        port.process->setProcessChannelMode(QProcess::MergedChannels);
        port.process->setProgram(QCoreApplication::applicationFilePath());
        port.process->setArguments(QStringList{QStringLiteral("--batch"), QStringLiteral("--interface"), port.name,
                                               QStringLiteral("--report-dir"), reportDir} +
                                   plan.childOptions);
        QObject::connect(port.process.get(), &QProcess::readyRead, [&port, &out] { takeOutput(port, out); });
        QObject::connect(port.process.get(), &QProcess::finished, [&port, &out, &running](int code, QProcess::ExitStatus status) {
            takeOutput(port, out);
            // An abnormal exit is recorded as 128, so it cannot count as success.
            port.exitCode = status == QProcess::NormalExit ? code : 128;
            port.seconds = static_cast<double>(port.clock.elapsed()) / 1000.0;
            port.done = true;
            // The last started child to finish ends the event loop.
            if (--running == 0)
                QCoreApplication::exit(0);
        });
        out << "station: port " << port.name << ": starting the update of its unit" << Qt::endl;
        port.clock.start();
        port.process->start();
        // A child that does not start within 10 s is marked done without being counted in running,
        // so the loop never waits for it.
        if (!port.process->waitForStarted(10000)) {
            out << "station: port " << port.name << ": cannot start: " << port.process->errorString() << Qt::endl;
            port.done = true;
            continue;
        }
        ++running;
    }
    // When no child started, exec is skipped, because nothing would end the loop.
    if (running > 0)
        QCoreApplication::exec();

    printSummary(ports, out);
    bool allProved = !interrupted;
    for (const Port &port : ports)
        allProved = allProved && port.exitCode == 0;
    out << (allProved ? QStringLiteral("station: every unit proved its new identity")
                      : QStringLiteral("station: NOT every unit proved its new identity"))
        << Qt::endl;
    // 130 when interrupted; otherwise 0 only if every port's child exited with 0, and 1 in every
    // other case.
    return interrupted ? 130 : allProved ? 0 : 1;
}
