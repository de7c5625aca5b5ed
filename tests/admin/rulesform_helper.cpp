// The other desktop of the rules window tests: an administrator saving a field rule of Log
// while the window is open elsewhere, as the rules window stores it (the row, then a new
// rules revision for the table).
//   rulesform_helper <database dir> <field> <label>
#include "data/schema/schemanames.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "services/rules.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: <database dir> <field> <label>\n");
        return 2;
    }
    try {
        BuildSchemaNames();
        TTable rules;
        rules.SetDatabaseName(args.at(1));
        rules.SetTableName(tnRules);
        rules.Open();
        rules.Append();
        rules.FieldByName(rkTableName)->SetAsString(QStringLiteral("LOG"));
        rules.FieldByName(rkFieldName)->SetAsString(args.at(2).toUpper());
        rules.FieldByName(rkLabel)->SetAsString(args.at(3));
        rules.FieldByName(rkFlags)->SetAsInteger(0);
        rules.Post();
        TZorvRevisions revisions;
        revisions.DatabaseName = args.at(1);
        revisions.TableName = tnRevTable;
        if (!revisions.NewRevision(RulesRevisionKey(QStringLiteral("LOG")), true))
            return 1;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
