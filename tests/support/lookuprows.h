// Rows of the lookup tables of a server directory, as the lookup editor stores them: the
// values go to the table's fields in order, the Inactive flag last (a null flag stays null).
#pragma once

#include "data/schema/tablecreate.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QVariantList>

inline void AddLookupRow(const QString& DatabaseDir, const QString& TableName, const QVariantList& Values,
                         const QVariant& Inactive)
{
    TTable table;
    table.SetDatabaseName(DatabaseDir);
    table.SetTableName(TableName);
    table.Open();
    table.Append();
    for (int i = 0; i < Values.size(); ++i)
        table.Fields(i)->SetValue(Values.at(i));
    table.FieldByName(fn_Inactive)->SetValue(Inactive);
    table.Post();
}
