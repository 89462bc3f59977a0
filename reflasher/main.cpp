// reflasher: updates the firmware of a 6240 LAN-to-GPIB gateway.
//
//   reflasher [--journal FILE]          the window, for the operator
//   reflasher --demo [--journal FILE]   the program drives its own window
//                      through a whole update (off screen unless
//                      QT_QPA_PLATFORM says otherwise), writes what happens,
//                      and exits 0 only when the unit was updated and verified
//
// --journal FILE: the update journal to keep (and to finish unfinished
// updates from); without it, the station's own under the user's data folder.
#include "demo/demo_run.h"
#include "demo/demo_seams.h"
#include "journal/update_journal.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/desktop_seams.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>

namespace {

int runWindow(LanrpcBinding &lanrpc, UpdateJournal &journal)
{
    DesktopSeams seams;
    Updater updater(lanrpc, seams, journal);
    updater.frm1.show();
    return QApplication::exec();
}

int runDemo(LanrpcBinding &lanrpc, UpdateJournal &journal)
{
    QTextStream out(stdout);
    DemoRun *run = nullptr;
    DemoSeams seams([&run](const QString &line) {
        if (run != nullptr)
            run->print(line);
    });
    Updater updater(lanrpc, seams, journal);
    updater.frm1.show();
    DemoRun demo(updater, seams, out);
    run = &demo;
    demo.start();
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("reflasher"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REFLASHER_VERSION));
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("Updates the firmware of a 6240 LAN-to-GPIB gateway found at its factory address "
                       "192.168.0.254:\nfinds and links to the unit, programs its flash and web pages, writes its "
                       "own identity back and proves it.\nThe firmware files are taken from the working folder."));
    const QCommandLineOption help = options.addHelpOption();
    const QCommandLineOption version = options.addVersionOption();
    const QCommandLineOption demoOption(
        QStringLiteral("demo"), QStringLiteral("Drive the window through a whole update of the unit at 192.168.0.254 "
                                               "(off screen unless QT_QPA_PLATFORM is set), writing every step; "
                                               "exit 0 only when the unit was updated and verified."));
    const QCommandLineOption journalOption(
        QStringLiteral("journal"),
        QStringLiteral("Keep the update journal in <file> instead of the station's own, "
                       "updates-HOST.jsonl in the user's application data folder."),
        QStringLiteral("file"));
    options.addOption(demoOption);
    options.addOption(journalOption);

    // Read before any application exists: help, the version and mistakes
    // need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!options.parse(arguments) || !options.positionalArguments().isEmpty() ||
        (options.isSet(journalOption) && options.value(journalOption).isEmpty())) {
        const QString why = options.errorText().isEmpty() ? QStringLiteral("unexpected arguments") : options.errorText();
        std::fprintf(stderr, "reflasher: %s\nTry 'reflasher --help'.\n", qPrintable(why));
        return 2;
    }
    if (options.isSet(help) || options.isSet(version)) {
        QCoreApplication information(argc, argv);
        options.process(information); // prints and exits
        return 0;
    }

    // The demo runs off screen unless the caller chose a platform.
    const bool demo = options.isSet(demoOption);
    if (demo && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString journalPath = options.isSet(journalOption) ? options.value(journalOption) : UpdateJournal::defaultPath();
    UpdateJournal journal(journalPath, UpdateJournal::stationName());
    LanrpcBinding lanrpc;
    return demo ? runDemo(lanrpc, journal) : runWindow(lanrpc, journal);
}
