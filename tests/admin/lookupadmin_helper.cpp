// The other desktop of the lookup administration tests, a program of its own on the same
// server directory:
//   lookupadmin_helper code <database dir> <table> <code>
//       adds an active code to the table and stores a new revision of its lookup name,
//       as the lookup window does after a save;
//   lookupadmin_helper keyword <database dir> <word>
//       adds a word to the shared knowledge-base keyword list;
//   lookupadmin_helper edit <database dir> <table> <code>
//       edits the code's record (holding its lock), says "editing" on standard output and
//       keeps the record until standard input ends, then cancels.
#include "data/schema/schemanames.h"
#include "data/shared/revinimemo.h"
#include "data/shared/revisions.h"
#include "platform/core/exception.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: code <db> <table> <code> | keyword <db> <word>\n");
        return 2;
    }
    BuildSchemaNames();
    try {
        TZorvRevisions revisions;
        revisions.DatabaseName = args.at(2);
        SetZorvRevisions(&revisions);
        if (args.at(1) == QLatin1String("code") && args.size() >= 5) {
            TTable table;
            table.SetDatabaseName(args.at(2));
            table.SetTableName(args.at(3));
            table.Open();
            table.Append();
            table.Fields(0)->SetAsString(args.at(4));
            table.FieldByName(fn_Inactive)->SetAsInteger(0);
            table.Post();
            if (!revisions.NewRevision(args.at(3).toLower(), true))
                return 1;
        } else if (args.at(1) == QLatin1String("edit") && args.size() >= 5) {
            TTable table;
            table.SetDatabaseName(args.at(2));
            table.SetTableName(args.at(3));
            table.Open();
            if (!table.Locate(table.Fields(0)->FieldName(), args.at(4), {}))
                return 1;
            table.Edit();
            std::fputs("editing\n", stdout);
            std::fflush(stdout);
            char line[64];
            while (std::fgets(line, sizeof line, stdin)) {
            }
            table.Cancel();
        } else if (args.at(1) == QLatin1String("keyword")) {
            TIniRevisionList list(QStringLiteral("knowledge"), QStringLiteral("keywords"));
            list.LoadSection();
            list.Items << args.at(3);
            list.SaveSection();
        } else {
            return 2;
        }
        SetZorvRevisions(nullptr);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
