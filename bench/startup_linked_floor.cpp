// The load of the program's libraries alone: a program linked as Vesk is (the same
// libraries in the same order, the same link flags) that writes "first list painted" on
// standard error at the top of main, before any Qt object exists, and then sleeps until it
// is ended. mainwindow_bench times it from its start to that line: what the dynamic loader
// and the libraries' static initialisation cost before Vesk's main begins.
// The linker drops a library nothing refers to (--as-needed), so main refers to one
// function of each library Vesk's own main refers to, on a path that never runs; the
// program's other libraries come in through these, as they do for Vesk. Its dynamic
// section lists the same libraries as Vesk's, in the same order (readelf -d).
#include "app/startup/programhost.h"
#include "controls/buttons/commandicons.h"
#include "data/schema/dbengine.h"
#include "platform/core/datetime.h"
#include "services/closerules.h"

#include <QApplication>
#include <QGuiApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::fputs("first list painted\n", stderr);
    std::fflush(stderr);
    // Never runs (argc is at least 0); keeps each library in the program's list.
    if (argc < 0) {
        TProgramHost::CreateEmbeddedServerDirectory(QString::fromLocal8Bit(argv[0]));   // vesk_app
        UseProgramIcons();                                                               // vesk_controls
        return IsClosingStatus(GetNetworkUserName())                                     // vesk_services, vesk_data
            + int(Now())                                                                 // vesk_platform
            + QApplication::exec() + QGuiApplication::exec() + int(qVersion()[0]);       // Qt Widgets, Gui, Core
    }
    for (;;)
        pause();
}
