// A second desktop inserting into a table whose IDs TZorvUniqueID chooses.
//   zorvuniqueid_helper <database dir | ODBC connection string> <sql 0|1> <table> [count]
// Starts an insert (the next ID is computed), prints "ready <id>", waits for a line on
// standard input, then posts (retrying on a key violation of the ID) and prints
// "posted <id>", or "error <code> <message>" when the post fails. With a count it inserts
// that many rows at once and prints "done <count>".
#include "data/schema/zorvtables.h"
#include "data/shared/zorvuniqueid.h"
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: <database> <sql> <table>\n");
        return 2;
    }
    IsSQL = args.at(2) == QLatin1String("1");
    try {
        TDatabase database;
        QString databaseName = args.at(1);
        if (databaseName.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive)) {
            database.SetDatabaseName(QStringLiteral("UniqueHelper"));
            database.SetDriverName(QStringLiteral("ODBC"));
            database.Params() << QStringLiteral("ODBC CONNECT STRING=") + databaseName;
            database.Open();
            databaseName = QStringLiteral("UniqueHelper");
        }
        TTable table;
        table.SetDatabaseName(databaseName);
        table.SetTableName(args.at(3));
        TZorvUniqueID unique;
        unique.SetDataset(&table);
        unique.IDFieldName = QStringLiteral("ID_");
        unique.IndexFieldNames = QStringLiteral("ID_");
        table.Open();
        if (args.size() == 5) {
            const int count = args.at(4).toInt();
            for (int i = 0; i < count; ++i) {
                table.Insert();
                table.FieldByName(QStringLiteral("Text_"))->SetAsString(QStringLiteral("load"));
                table.Post();
            }
            std::printf("done %d\n", count);
            std::fflush(stdout);
            return 0;
        }
        table.Insert();
        table.FieldByName(QStringLiteral("Text_"))->SetAsString(QStringLiteral("helper"));
        std::printf("ready %d\n", unique.NextID);
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        table.Post();
        std::printf("posted %d\n", table.FieldByName(QStringLiteral("ID_"))->AsInteger());
    } catch (const EDBEngineError& e) {
        std::printf("error %d %s\n", e.ErrorCode(), e.what());
    } catch (const std::exception& e) {
        std::printf("error 0 %s\n", e.what());
    }
    std::fflush(stdout);
    return 0;
}
