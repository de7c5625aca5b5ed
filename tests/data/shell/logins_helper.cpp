// The other desktop of the login tests: a separate process logged in on the same server
// database, with the request table open.
//   logins_helper <database dir> <net user> <person> [lock]
//       records the login, prints "ready" and keeps Log open (and, with "lock", its own
//       Login row locked for editing) until its standard input closes.
#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "data/shell/logins.h"
#include "platform/core/exception.h"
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
        std::fprintf(stderr, "usage: <database dir> <net user> <person> [lock]\n");
        return 2;
    }
    IsSQL = false;
    BuildSchemaNames();
    Session().SetUserName(args.at(2));
    try {
        TFilterTable log;
        log.SetDatabaseName(args.at(1));
        log.SetTableName(tnLog);
        log.Open();
        QString current;
        RecordLogin(args.at(2), args.at(3), current, &log);
        TTable login;
        if (args.size() > 4 && args.at(4) == QLatin1String("lock")) {
            login.SetDatabaseName(args.at(1));
            login.SetTableName(tnLogin);
            login.Open();
            if (!login.FindKey({args.at(2), args.at(3).toUpper()}))
                return 3;
            login.Edit();
        }
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        if (login.Active())
            login.Cancel();
    } catch (const Exception& e) {
        std::fprintf(stderr, "error %s\n", e.what());
        return 1;
    }
    return 0;
}
