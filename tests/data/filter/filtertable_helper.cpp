// Another desktop for the filtered table tests: changes records of a shared database and
// writes their change rows, as a saving user's program does.
//   filtertable_helper changes <database directory>
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3 || args[1] != QLatin1String("changes")) {
        std::fprintf(stderr, "usage: changes <database directory>\n");
        return 2;
    }
    try {
        BuildSchemaNames();
        TTable log;
        log.SetDatabaseName(args[2]);
        log.SetTableName(tnLog);
        TDatabase* db = log.Database();
        const QString insertLog = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title);
        const QString insertChg = QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLogChg, fn_ID, fn_Change_ID);
        db->Execute(insertLog, {101, QStringLiteral("first")});
        db->Execute(insertChg, {101, 2});
        db->Execute(insertLog, {102, QStringLiteral("second")});
        db->Execute(insertChg, {102, 3});
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, fn_Title, fn_ID), {QStringLiteral("again"), 101});
        db->Execute(insertChg, {101, 4});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
