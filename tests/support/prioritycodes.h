// The priority lookup table of a new server directory filled as the lookup window fills
// it: the codes the combo tests type and pick.
#pragma once

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <memory>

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

// The ground of the data-aware combo tests: the priority server and a table "Tasks" (_ID,
// Priority, Hours) holding request 1 with "Low" and 4 hours, open on that row behind a data
// source.
struct PriorityTasksFixture : ::testing::Test
{
    QString databaseDir;
    TZorvRevisions revisions;
    TZorvLookupCache cache;
    std::unique_ptr<TTable> table;
    TDataSource source;
    QStringList priorities;

    void SetUp() override
    {
        databaseDir = MakePriorityServer(QStringLiteral("server"), revisions, cache, priorities);
        table = std::make_unique<TTable>();
        table->SetDatabaseName(databaseDir);
        table->SetTableName(QStringLiteral("Tasks"));
        table->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table->FieldDefs().Add(QStringLiteral("Priority"), ftString, 20);
        table->FieldDefs().Add(QStringLiteral("Hours"), ftInteger);
        table->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table->CreateTable();
        table->Open();
        table->Append();
        table->FieldByName(QStringLiteral("_ID"))->SetAsInteger(1);
        table->FieldByName(QStringLiteral("Priority"))->SetAsString(QStringLiteral("Low"));
        table->FieldByName(QStringLiteral("Hours"))->SetAsInteger(4);
        table->Post();
        table->First();
        source.SetDataSet(table.get());
    }
    void TearDown() override
    {
        source.SetDataSet(nullptr);
        table.reset();
    }
};
