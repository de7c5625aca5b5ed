// Another station on a server directory.
//   dbengine_helper <user> <net dir> <database dir> [<table> [edit]]
// Registers its session (user name <user>) in the network control directory, opens the
// table when given (and starts editing its first record with "edit"), prints "ready" and
// waits for a line on standard input before ending.
#include "platform/db/session.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: <user> <net dir> <database dir> [<table> [edit]]\n");
        return 2;
    }
    try {
        Session().SetUserName(args.at(1));
        Session().SetNetFileDir(args.at(2));
        Session().Open();
        TTable table;
        if (args.size() >= 5) {
            table.SetDatabaseName(args.at(3));
            table.SetTableName(args.at(4));
            table.Open();
            if (args.size() >= 6 && args.at(5) == QLatin1String("edit"))
                table.Edit();
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        table.Close();
        Session().Close();
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
        std::fflush(stdout);
        return 1;
    }
    return 0;
}
