// The priority lookup table of a new server directory filled as the lookup window fills
// it: the codes the combo tests type and pick.
#pragma once

#include "data/schema/schemanames.h"
#include "platform/db/field.h"
#include "platform/db/table.h"

inline void AddPriorityCodes(const QString& DatabaseDir)
{
    TTable lookup;
    lookup.SetDatabaseName(DatabaseDir);
    lookup.SetTableName(tnPriority);
    lookup.Open();
    for (const char* code : {"High", "Low", "Medium", "Urgent"}) {
        lookup.Append();
        lookup.Fields(0)->SetAsString(QString::fromLatin1(code));
        lookup.Post();
    }
}
