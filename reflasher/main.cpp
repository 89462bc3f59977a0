// reflasher: updates the firmware of a 6240 LAN-to-GPIB gateway.
#include "link/lanrpc_binding.h"
#include "updater.h"
#include "window/desktop_seams.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    LanrpcBinding lanrpc;
    DesktopSeams seams;
    Updater updater(lanrpc, seams);
    updater.frm1.show();
    return QApplication::exec();
}
