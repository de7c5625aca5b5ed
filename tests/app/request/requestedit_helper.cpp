// Another desktop changing a work request while this one has it open:
//   app_requestedit_helper <database directory> retitle <ID> <title>
//     the request's title is changed and one change row is appended, as a save does;
//   app_requestedit_helper <database directory> delete <ID>
//     the request's row is deleted;
//   app_requestedit_helper <database directory> remove <ID>
//     the request is deleted with its notes and one change row is appended, as the
//     program's delete does: the change poll of the other desktops hears of it.
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include <QCoreApplication>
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
    TDatabase* db = log.Database();
    const int id = args[3].toInt();
    // One change row for the request, numbered after the last.
    auto appendChange = [&] {
        TTable changes;
        changes.SetDatabaseName(args[1]);
        changes.SetTableName(tnLogChg);
        changes.SetIndexFieldNames(fn_Change_ID);
        changes.Open();
        changes.Last();
        const int next = changes.IsEmpty() ? 1 : changes.FieldByName(fn_Change_ID)->AsInteger() + 1;
        changes.Append();
        changes.FieldByName(fn_ID)->SetAsInteger(id);
        changes.FieldByName(fn_Change_ID)->SetAsInteger(next);
        changes.FieldByName(fn_UPDATED_BY)->SetAsString(QStringLiteral("OTHER"));
        changes.Post();
    };
    if (args[2] == QStringLiteral("delete")) {
        db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tnLog, fn_ID), {id});
    } else if (args[2] == QStringLiteral("remove")) {
        db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tnLogCmt, fn_ID), {id});
        db->Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(tnLog, fn_ID), {id});
        appendChange();
    } else if (args[2] == QStringLiteral("retitle") && args.size() > 4) {
        db->Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?").arg(tnLog, fn_Title, fn_ID), {args[4], id});
        appendChange();
    } else {
        return 2;
    }
    QTextStream(stdout) << "done\n";
    return 0;
}
