// Another user's program on the shared database: registers as a running copy of Vesk in
// the network control directory under the user name given and, with a database
// directory, holds the table Log open; says "ready" and waits until its standard input
// closes. With a login ID it has logged in to Vesk as that user.
//   lockholder_helper <user> <netfiledir> [<database dir> [<login ID>]]
#include "data/shell/appglobals.h"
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
    if (args.size() < 3)
        return 2;
    Session().SetUserName(args.at(1));
    Session().SetProgramName(ApplicationTitle);
    Session().SetNetFileDir(args.at(2));
    if (args.size() > 4)
        Session().SetLoginName(args.at(4));
    Session().Open();
    TTable log;
    if (args.size() > 3) {
        log.SetDatabaseName(args.at(3));
        log.SetTableName(QStringLiteral("Log"));
        log.Open();
    }
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    log.Close();
    Session().Close();
    return 0;
}
