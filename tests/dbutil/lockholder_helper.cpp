// Another user's program on the shared database: registers as a running copy of Vesk in
// the network control directory under the user name given and, with a database
// directory, holds the table Log open; says "ready" and waits until its standard input
// closes. With a login ID it has logged in to Vesk as that user. With "pg" for the
// database it is connected to the test command's PostgreSQL server instead, and logs in
// after the connection is made.
//   lockholder_helper <user> <netfiledir> [<database dir> | pg [<login ID>]]
#include "data/shell/appglobals.h"
#include "platform/db/database.h"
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
    const bool server = args.size() > 3 && args.at(3) == QLatin1String("pg");
    if (args.size() > 4 && !server)
        Session().SetLoginName(args.at(4));
    Session().Open();
    TTable log;
    TDatabase database;
    if (server) {
        database.SetDatabaseName(QStringLiteral("SERVER"));
        database.SetDriverName(QStringLiteral("ODBC"));
        database.Params() << QStringLiteral("ODBC CONNECT STRING=") + qEnvironmentVariable("VESK_TEST_PG_ODBC");
        database.SetLoginPrompt(false);
        database.Open();
        if (args.size() > 4)
            Session().SetLoginName(args.at(4));
    } else if (args.size() > 3) {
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
