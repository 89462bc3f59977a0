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

int usage()
{
    std::fprintf(stderr, "usage: reflasher [--demo] [--journal FILE]\n"
                         "  --demo          drive the window through a whole update of the unit at 192.168.0.254\n"
                         "                  (off screen unless QT_QPA_PLATFORM is set), writing every step\n"
                         "  --journal FILE  keep the update journal in FILE instead of the station's own\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool demo = false;
    const char *journalFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0 && !demo)
            demo = true;
        else if (std::strcmp(argv[i], "--journal") == 0 && journalFile == nullptr && i + 1 < argc && argv[i + 1][0] != 0)
            journalFile = argv[++i];
        else
            return usage();
    }
    if (demo && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString journalPath = journalFile != nullptr ? QString::fromLocal8Bit(journalFile) : UpdateJournal::defaultPath();
    UpdateJournal journal(journalPath, UpdateJournal::stationName());
    LanrpcBinding lanrpc;
    return demo ? runDemo(lanrpc, journal) : runWindow(lanrpc, journal);
}
