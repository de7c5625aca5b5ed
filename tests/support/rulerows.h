// Field rules of a server directory's database, as tests set them: a new server directory
// already ties its coded fields to their lookup tables, so a test's rule for such a field
// goes into the row that is there.
#pragma once

#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

#include <QString>

// Leaves Rules (open) on the row of TableName.FieldName (upper case) in edit, or on a new
// row for them (its integer fields 0) in insert: the caller sets the rest and posts.
inline void EditRuleRow(TTable& Rules, const QString& TableName, const QString& FieldName)
{
    const QString table = TableName.toUpper();
    const QString field = FieldName.toUpper();
    for (Rules.First(); !Rules.Eof(); Rules.Next())
        if (Rules.FieldByName(rkTableName)->AsString() == table && Rules.FieldByName(rkFieldName)->AsString() == field) {
            Rules.Edit();
            return;
        }
    Rules.Append();
    for (int i = 0; i < Rules.FieldCount(); ++i)
        if (Rules.Fields(i)->DataType() == ftSmallint || Rules.Fields(i)->DataType() == ftInteger)
            Rules.Fields(i)->SetAsInteger(0);
    Rules.FieldByName(rkTableName)->SetAsString(table);
    Rules.FieldByName(rkFieldName)->SetAsString(field);
}
