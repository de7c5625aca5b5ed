// Another desktop saving requests while the utility works: each request with its change
// row in one transaction, one after the other, until the stop file appears. Says "ready"
// after the first save and, at the end, "saved <n> failed <m>" (m: saves that failed).
//   dbutil_requestwriter_helper <database directory> <first request ID> <stop file>
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    BuildSchemaNames();
    TTable log;
    log.SetDatabaseName(args[1]);
    log.SetTableName(tnLog);
    log.Open();
    TDatabase* db = log.Database();
    int id = args[2].toInt();
    int saved = 0;
    int failed = 0;
    QTextStream out(stdout);
    while (!QFileInfo::exists(args[3])) {
        try {
            db->StartTransaction();
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (?, ?)").arg(tnLog, fn_ID, fn_Title),
                        {id, QStringLiteral("Saved during the backup %1").arg(id)});
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4) VALUES (?, ?, ?)").arg(tnLogChg, fn_ID, fn_Change_ID, fn_UPDATED_BY),
                        {id, id, QStringLiteral("OTHER")});
            db->Commit();
            ++saved;
            ++id;
        } catch (const Exception& e) {
            ++failed;
            if (db->InTransaction())
                db->Rollback();
            QTextStream(stderr) << e.Message() << "\n";
        }
        if (saved == 1) {
            out << "ready\n";
            out.flush();
        }
    }
    out << "saved " << saved << " failed " << failed << "\n";
    out.flush();
    return 0;
}
