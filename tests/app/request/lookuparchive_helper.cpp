// Another desktop's lookup editor archiving a value: adds the code to an own lookup table
// already marked inactive, renews the table's revision, and ends.
//   app_lookuparchive_helper <database directory> <lookup table> <code>
#include "data/schema/schemanames.h"
#include "platform/db/field.h"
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
    TTable table;
    table.SetDatabaseName(args[1]);
    table.SetTableName(args[2]);
    table.Open();
    table.Append();
    table.Fields(0)->SetAsString(args[3]);
    table.FieldByName(fn_Inactive)->SetAsInteger(1);
    table.Post();
    QTextStream(stdout) << "archived\n";
    return 0;
}
