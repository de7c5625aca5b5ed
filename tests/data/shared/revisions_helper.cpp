// The other desktop of the revisions tests: a separate process on the same server
// database.
//   revisions_helper loadtext <database dir> <file> <section>
//       prints "item:<item>" for each item of the revision-tracked list
//   revisions_helper savetext <database dir> <file> <section> <item>...
//       saves the items as the list
//   revisions_helper addstatus <database dir> <code> <inactive 0|1>
//       adds a Status row and stores an unmarked revision of the lookup "status"
#include "data/schema/newserverdir.h"
#include "data/shared/revinimemo.h"
#include "data/shared/revisions.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/db/table.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: <command> <database dir> ...\n");
        return 2;
    }
    IsSQL = false;
    BuildSchemaNames();
    TZorvRevisions revisions;
    revisions.DatabaseName = args.at(2);
    const QString command = args.at(1);
    try {
        if (command == QLatin1String("loadtext") && args.size() == 5) {
            TIniRevisionList list(args.at(3), args.at(4), &revisions);
            list.LoadSection();
            for (const QString& item : list.Items)
                std::printf("item:%s\n", item.toUtf8().constData());
        } else if (command == QLatin1String("savetext") && args.size() >= 5) {
            TIniRevisionList list(args.at(3), args.at(4), &revisions);
            list.Items = args.mid(5);
            list.SaveSection();
        } else if (command == QLatin1String("addstatus") && args.size() == 5) {
            TTable table;
            table.SetDatabaseName(args.at(2));
            table.SetTableName(tnStatus);
            table.Open();
            table.Append();
            table.Fields(0)->SetAsString(args.at(3));
            table.FieldByName(fn_Inactive)->SetAsInteger(args.at(4).toInt());
            table.Post();
            table.Close();
            if (!revisions.NewRevision(tnStatus, false))
                return 3;
        } else {
            std::fprintf(stderr, "unknown command\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error %s\n", e.what());
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
