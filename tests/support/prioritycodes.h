// The priority lookup table of a new server directory filled as the lookup window fills
// it: the codes the combo tests type and pick.
#pragma once

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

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

// A new server directory (in a temporary folder named after Hint) with the priority codes,
// the lookup cache on it and the codes as its active list gives them; returns the
// database directory.
inline QString MakePriorityServer(const QString& Hint, TZorvRevisions& Revisions, TZorvLookupCache& Cache,
                                  QStringList& Priorities)
{
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir(Hint));
    Revisions.DatabaseName = databaseDir;
    Cache.Database = Session().OpenDatabase(databaseDir);
    Cache.Revisions = &Revisions;
    AddPriorityCodes(databaseDir);
    Cache.GetTableCache(tnPriority)->FillList(Priorities, LookupFilterActive);
    return databaseDir;
}
