// Another desktop saving work requests: appends one change row per request ID given, as
// saving a request does, and ends. An ID written "+n" is a new request: its row is added
// to Log first, titled "Saved elsewhere n".
//   app_changes_helper <database directory> <request ID>...
#include "data/schema/schemanames.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    BuildSchemaNames();
    TTable changes;
    changes.SetDatabaseName(args[1]);
    changes.SetTableName(tnLogChg);
    changes.SetIndexFieldNames(fn_Change_ID);
    changes.Open();
    changes.Last();
    int next = changes.IsEmpty() ? 1 : changes.FieldByName(fn_Change_ID)->AsInteger() + 1;
    TTable log;
    log.SetDatabaseName(args[1]);
    log.SetTableName(tnLog);
    for (int i = 2; i < args.size(); ++i) {
        const int id = args[i].mid(args[i].startsWith('+') ? 1 : 0).toInt();
        if (args[i].startsWith('+')) {
            if (!log.Active())
                log.Open();
            log.Append();
            log.FieldByName(fn_ID)->SetAsInteger(id);
            log.FieldByName(fn_Title)->SetAsString(QStringLiteral("Saved elsewhere %1").arg(id));
            log.Post();
        }
        changes.Append();
        changes.FieldByName(fn_ID)->SetAsInteger(id);
        changes.FieldByName(fn_Change_ID)->SetAsInteger(next++);
        changes.FieldByName(fn_UPDATED_BY)->SetAsString(QStringLiteral("OTHER"));
        changes.Post();
    }
    QTextStream(stdout) << "saved\n";
    return 0;
}
