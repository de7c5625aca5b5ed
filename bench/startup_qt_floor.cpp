// The load of the Qt floor's libraries alone: a program linked as mainwindow_floor is (Qt
// Widgets and SQL) that writes "first list painted" on standard error at the top of main,
// before any Qt object exists, and then sleeps until it is ended. mainwindow_bench times
// it from its start to that line: what the dynamic loader and the libraries' static
// initialisation cost before mainwindow_floor's main begins.
// The linker drops a library nothing refers to (--as-needed), so main refers to one
// function of each library mainwindow_floor's main refers to, on a path that never runs.
// Its dynamic section lists the same libraries as mainwindow_floor's (readelf -d).
#include <QApplication>
#include <QSqlDatabase>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::fputs("first list painted\n", stderr);
    std::fflush(stderr);
    // Never runs (argc is at least 0); keeps each library in the program's list.
    if (argc < 0) {
        const QStringList drivers = QSqlDatabase::drivers();                  // SQL
        return QApplication::exec() + int(drivers.size()) + int(qVersion()[0]);   // Widgets, Core
    }
    for (;;)
        pause();
}
