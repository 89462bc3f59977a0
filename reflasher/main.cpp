// reflasher: updates the firmware of a 6240 LAN-to-GPIB gateway.
//
//   reflasher          the window, for the operator
//   reflasher --demo   the program drives its own window through a whole
//                      update (off screen unless QT_QPA_PLATFORM says
//                      otherwise), writes what happens, and exits 0 only
//                      when the unit was updated and verified
#include "demo/demo_run.h"
#include "demo/demo_seams.h"
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/desktop_seams.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {

int runWindow(LanrpcBinding &lanrpc)
{
    DesktopSeams seams;
    Updater updater(lanrpc, seams);
    updater.frm1.show();
    return QApplication::exec();
}

int runDemo(LanrpcBinding &lanrpc)
{
    QTextStream out(stdout);
    DemoRun *run = nullptr;
    DemoSeams seams([&run](const QString &line) {
        if (run != nullptr)
            run->print(line);
    });
    Updater updater(lanrpc, seams);
    updater.frm1.show();
    DemoRun demo(updater, seams, out);
    run = &demo;
    demo.start();
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    const bool demo = argc == 2 && std::strcmp(argv[1], "--demo") == 0;
    if (argc > 1 && !demo) {
        std::fprintf(stderr, "usage: reflasher [--demo]\n"
                             "  --demo  drive the window through a whole update of the unit at 192.168.0.254\n"
                             "          (off screen unless QT_QPA_PLATFORM is set), writing every step\n");
        return 2;
    }
    if (demo && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    LanrpcBinding lanrpc;
    return demo ? runDemo(lanrpc) : runWindow(lanrpc);
}
