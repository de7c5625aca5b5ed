/*
 * Copies the name, type and size of each column definition of a table into new fields of another
 * dataset.
 */
#include "services/tablefields.h"

#include "platform/db/dataset.h"
#include "platform/db/table.h"

void CreateTableFields(TDataSet& DataSet, const QString& SessionName, const QString& DatabaseName,
                       const QString& TableName)
{
    TTable table;
    table.SetSessionName(SessionName);
    table.SetDatabaseName(DatabaseName);
    table.SetTableName(TableName);
    // Has to come before the loop, which reads the definitions it loads.
    table.FieldDefs().Update();
    const TFieldDefs& defs = table.FieldDefs();
    for (int i = 0; i < defs.Count(); ++i)
        DataSet.CreateField(defs[i]->Name, defs[i]->DataType, defs[i]->Size);
}
