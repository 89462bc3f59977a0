// reflasher: updates the firmware of a 6240 LAN-to-GPIB gateway.
//
//   reflasher [--journal FILE]          the window, for the operator
//   reflasher --demo [--journal FILE]   the program drives its own window
//                      through a whole update (off screen unless
//                      QT_QPA_PLATFORM says otherwise), writes what happens,
//                      and exits 0 only when the unit was updated and verified
//   reflasher --batch [--interface IF | --interfaces IF1,IF2,...]
//             [--firmware DIR] [--pages yes|no] [--journal FILE]
//             [--report-dir DIR]
//                      the same run for a station with no person at it: one
//                      unit (behind one network port), or one unit per port at
//                      once, with a report per unit
//
// --journal FILE: the update journal to keep (and to finish unfinished
// updates from); without it, the station's own under the user's data folder.
#include "batch/interrupt_watch.h"
#include "batch/station.h"
#include "demo/demo_run.h"
#include "demo/demo_seams.h"
#include "journal/update_journal.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/desktop_seams.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <net/if.h>

namespace {

// The operator's mode: the window on a real display, the event loop's return value as the exit
// code. lanrpc and journal belong to main and outlive the loop.
int runWindow(LanrpcBinding &lanrpc, UpdateJournal &journal)
{
    // Declared before updater, so the seams are destroyed only after the Updater that was built
    // with them.
    DesktopSeams seams;
    Updater updater(lanrpc, seams, journal);
    updater.frm1.show();
    return QApplication::exec();
}

// The program driving its own window: the demo, or a station's run of one
// unit (which also records an interruption).
int runDriven(LanrpcBinding &lanrpc, UpdateJournal &journal, RunSettings settings, bool loadPages)
{
    // Lives for the whole run, since DemoRun is given this stream.
    QTextStream out(stdout);
    // run starts null and the print callback captures it by reference. Lines printed while Updater
    // is being built, before DemoRun exists, are dropped, and later lines reach the run once the
    // assignment below sets it.
    DemoRun *run = nullptr;
    DemoSeams seams([&run](const QString &line) {
        if (run != nullptr)
            run->print(line);
    });
    // With --pages no, the web-page question is answered No in advance; otherwise it gets its
    // default answer.
    if (!loadPages)
        seams.presetAnswers.insert(QStringLiteral("Load HTML Pages"), Seams::Answer::No);
    Updater updater(lanrpc, seams, journal);
    updater.frm1.show();
    // Read before settings is moved into DemoRun, after which its name can no longer be relied on.
    const bool batch = settings.name == QLatin1String("batch");
    DemoRun driven(updater, seams, out, std::move(settings));
    run = &driven;
    // Only batch runs record an interruption. The watch is declared after driven, so it is
    // destroyed first and its callback never outlives the run it reports to.
    std::unique_ptr<InterruptWatch> interrupt;
    if (batch)
        interrupt = std::make_unique<InterruptWatch>([&driven](int number) { driven.interrupted(number); });
    driven.start();
    return QApplication::exec();
}

// Every refusal of the command line exits with 2, apart from 0 for success and 1 for a failed bind
// to a network port.
int refuse(const QString &why)
{
    std::fprintf(stderr, "reflasher: %s\nTry 'reflasher --help'.\n", qPrintable(why));
    return 2;
}

} // namespace

// Options are parsed and checked before any application object exists. The run then takes one of
// three paths: runStation for --interfaces, the window, or a driven run for --demo and --batch.
int main(int argc, char **argv)
{
    // Set before parsing so that --help and --version print the name and version.
    QCoreApplication::setApplicationName(QStringLiteral("reflasher"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REFLASHER_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Updates the firmware of a 6240 LAN-to-GPIB gateway found at its factory address "
                       "192.168.0.254:\nfinds and links to the unit, programs its flash and web pages, writes its "
                       "own identity back and proves it.\nThe firmware files are taken from the working folder "
                       "(or --firmware).\n\nWithout options the window opens for an operator. --batch runs the "
                       "same update with no person at the station:\n  reflasher --batch --interface port1 "
                       "--firmware /srv/6240 --report-dir reports\n  reflasher --batch --interfaces "
                       "port1,port2,port3 --firmware /srv/6240 --report-dir reports\nIt exits 0 only when every "
                       "unit proved its new identity."));
    // The help and version options are kept so they can be tested with isSet; the parser's plain
    // parse does not act on them.
    const QCommandLineOption help = options.addHelpOption();
    const QCommandLineOption version = options.addVersionOption();
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Drive the window through a whole update of the unit at 192.168.0.254 "
                                               "(off screen unless QT_QPA_PLATFORM is set), writing every step; "
                                               "exit 0 only when the unit was updated and verified."));
    const QCommandLineOption batchOption(
        QStringLiteral("batch"),
        QStringLiteral("Update without a person: every question gets its default answer, every step is printed "
                       "as it happens, an interrupted update found in the journal is finished, Ctrl-C is "
                       "recorded in the journal. Exit 0 only when the unit proved its new identity."));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Keep the update journal in <file> instead of the station's own, "
                       "updates-HOST.jsonl in the user's application data folder."),
        QStringLiteral("file"));
    const QCommandLineOption firmwareOption(QStringLiteral("firmware"),
                                            QStringLiteral("With --batch: take the firmware files from <dir>."),
                                            QStringLiteral("dir"));
    const QCommandLineOption pagesOption(
        QStringLiteral("pages"), QStringLiteral("With --batch: reload the standard web pages (yes, the default) or not."),
        QStringLiteral("yes|no"));
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("With --batch: reach the unit through network port <if> only (search, link, every "
                       "channel)."),
        QStringLiteral("if"));
    const QCommandLineOption interfacesOption(
        QStringLiteral("interfaces"),
        QStringLiteral("With --batch: update the unit behind each port of the comma-separated list at once, one "
                       "process per port, and print a summary table."),
        QStringLiteral("list"));
    const QCommandLineOption reportOption(
        QStringLiteral("report-dir"),
        QStringLiteral("With --batch: write one JSON report per unit into <dir> (identity before and after, each "
                       "step with its duration, the outcome, what to do on failure)."),
        QStringLiteral("dir"));
    for (const QCommandLineOption &option : {demoOption, batchOption, journalOption, firmwareOption, pagesOption,
                                             interfaceOption, interfacesOption, reportOption})
        options.addOption(option);

    // Read before any application exists: help, the version and mistakes
    // need no display.
    QStringList arguments;
    // The argument list is built by hand because parse takes a string list, whereas process needs
    // an application object.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Unknown options and options missing their value end here with the parser's own message.
    if (!options.parse(arguments))
        return refuse(options.errorText());
    if (options.isSet(help) || options.isSet(version)) {
        // A console-only application is enough for process to print help or the version; no
        // display is opened.
        QCoreApplication information(argc, argv);
        options.process(information); // prints and exits
        return 0;
    }
    // The program takes no positional arguments; the first stray one is named in the refusal.
    if (!options.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument '%1'").arg(options.positionalArguments().first()));
    // An option given an empty value, such as --firmware "", is refused. --pages is left out
    // because its value is checked on its own below.
    for (const QCommandLineOption &option : {journalOption, firmwareOption, interfaceOption, interfacesOption, reportOption})
        if (options.isSet(option) && options.value(option).isEmpty())
            return refuse(QStringLiteral("--%1 needs a value").arg(option.names().first()));
    const bool batch = options.isSet(batchOption);
    if (batch && options.isSet(demoOption))
        return refuse(QStringLiteral("--demo and --batch exclude each other"));
    // The window and --demo accept none of these; they belong to --batch alone.
    for (const QCommandLineOption &option : {firmwareOption, pagesOption, interfaceOption, interfacesOption, reportOption})
        if (!batch && options.isSet(option))
            return refuse(QStringLiteral("--%1 is an option of --batch").arg(option.names().first()));
    if (options.isSet(interfaceOption) && options.isSet(interfacesOption))
        return refuse(QStringLiteral("--interface and --interfaces exclude each other"));
    // Empty when --pages is not given. Empty is not "no", so pages are loaded by default.
    const QString pages = options.value(pagesOption);
    if (options.isSet(pagesOption) && pages != QLatin1String("yes") && pages != QLatin1String("no"))
        return refuse(QStringLiteral("--pages takes yes or no, not '%1'").arg(pages));
    // Empty parts are skipped: "port1,,port2" gives two ports.
    QStringList ports = options.isSet(interfacesOption)
                            ? options.value(interfacesOption).split(QLatin1Char(','), Qt::SkipEmptyParts)
                            : QStringList();
    // --interface becomes a one-port list. The check above guarantees --interfaces was not also
    // given.
    if (options.isSet(interfaceOption))
        ports = {options.value(interfaceOption)};
    // if_nametoindex gives 0 for a name this host does not have, so every port must exist before
    // anything starts.
    for (const QString &port : ports)
        if (if_nametoindex(port.toLocal8Bit().constData()) == 0)
            return refuse(QStringLiteral("there is no network port '%1' here").arg(port));
    // The set drops repeats: "port1,port1" is a list of two but a set of one, and is refused.
    if (ports.size() != QSet<QString>(ports.begin(), ports.end()).size())
        return refuse(QStringLiteral("--interfaces names a port twice"));
    const QString firmware = options.value(firmwareOption);
    // Checked against the working folder as it is now, before it is changed to the firmware folder
    // below.
    if (!firmware.isEmpty() && !QDir(firmware).exists())
        return refuse(QStringLiteral("no firmware folder '%1'").arg(firmware));
    // Relative paths are made absolute against the start-up folder now, because the working folder
    // may change to the firmware folder later. A relative --journal therefore stays where the
    // caller meant it, and every child process gets the same file.
    const QString journalPath = options.isSet(journalOption) ? QDir().absoluteFilePath(options.value(journalOption))
                                                             : UpdateJournal::defaultPath();
    const QString reportDir = options.isSet(reportOption) ? QDir().absoluteFilePath(options.value(reportOption)) : QString();

    // Station mode runs in a parent with no window. Each child is given the one journal path, the
    // firmware folder as an absolute path, and --pages only when the caller gave it.
    if (options.isSet(interfacesOption)) {
        QCoreApplication station(argc, argv);
        QTextStream out(stdout);
        QStringList childOptions{QStringLiteral("--journal"), journalPath};
        if (!firmware.isEmpty())
            childOptions << QStringLiteral("--firmware") << QDir(firmware).absolutePath();
        if (options.isSet(pagesOption))
            childOptions << QStringLiteral("--pages") << pages;
        return runStation({ports, childOptions, reportDir}, out);
    }

    // The window (and the driven runs, off screen unless the caller chose a
    // platform).
    if ((batch || options.isSet(demoOption)) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created only after QT_QPA_PLATFORM has been set, so the driven runs get the off-screen
    // platform.
    QApplication application(argc, argv);
    // value(0) gives an empty string when no port was named. An empty port means no binding, and a
    // journal that records no port.
    const QString port = ports.value(0);
    // The journal records the station and the port. ResumeOffer compares an entry's port with this
    // one for units that have no identity of their own.
    UpdateJournal journal(journalPath, UpdateJournal::stationName(), port);
    LanrpcBinding lanrpc;
    // Binding makes the library reach the unit through the named port only. The port name's bytes
    // are kept in name while the options are set.
    if (!port.isEmpty()) {
        const QByteArray name = port.toLocal8Bit();
        LanrpcOptions bound;
        bound.bind_interface = name.constData();
        const int32_t status = lanrpc.lanrpc_set_default_options(&bound);
        // A failed bind exits with 1, adding the library's last error text only when it has one.
        if (status != 0) {
            std::fprintf(stderr, "reflasher: cannot bind to network port %s (%d%s%s)\n", name.constData(), status,
                         lanrpc.lastError().empty() ? "" : ": ", lanrpc.lastError().c_str());
            return 1;
        }
    }
    // The flash images are opened by bare name in the working folder, so the firmware folder
    // becomes that folder.
    if (!firmware.isEmpty())
        QDir::setCurrent(firmware);
    // Without --batch or --demo, the operator's window is all that runs.
    if (!batch && !options.isSet(demoOption))
        return runWindow(lanrpc, journal);

    // --demo uses the default settings. Batch sets the name that runDriven checks, three attempts,
    // the report folder, and a command to finish the update.
    RunSettings settings;
    if (batch) {
        settings.name = QStringLiteral("batch");
        settings.attempts = 3;
        settings.reportDir = reportDir;
        // The command that finishes an interrupted update. For example, port1 with journal
        // /data/j.jsonl and no firmware gives "reflasher --batch --interface port1 --journal
        // /data/j.jsonl". When a firmware folder was given, currentPath is that folder, made
        // current above.
        settings.finishCommand = QStringLiteral("reflasher --batch") +
                                 (port.isEmpty() ? QString() : QStringLiteral(" --interface ") + port) +
                                 QStringLiteral(" --journal ") + journalPath +
                                 (firmware.isEmpty() ? QString() : QStringLiteral(" --firmware ") + QDir::currentPath());
    }
    // Pages are loaded unless --pages no was given.
    return runDriven(lanrpc, journal, std::move(settings), pages != QLatin1String("no"));
}
