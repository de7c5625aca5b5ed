// The ground of the data-control tests: a new server directory (in a temporary folder named
// after the test's hint) whose Log table is open on one work request, and a data source on
// the table. A test's window is a member of the derived fixture, so it goes before the table.
#pragma once

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <gtest/gtest.h>

class DataControlFixture : public ::testing::Test
{
protected:
    // Creates the directory and opens the Log table on the request ID with the title and,
    // when given, the status.
    void OpenLog(const char* Hint, int ID, const QString& Title, const QString& Status = QString())
    {
        IsSQL = false;
        server = vesktest::newTempDir(Hint);
        databaseDir = CreateNewServerDirectory(server);
        log.SetDatabaseName(databaseDir);
        log.SetTableName(tnLog);
        log.Open();
        log.Append();
        log.FieldByName(fn_ID)->SetAsInteger(ID);
        log.FieldByName(fn_Title)->SetAsString(Title);
        if (!Status.isEmpty())
            log.FieldByName(fn_STATUS)->SetAsString(Status);
        log.Post();
        log.First();
        source.SetDataSet(&log);
    }
    void TearDown() override { source.SetDataSet(nullptr); }

    QString server, databaseDir;
    TTable log;
    TDataSource source;
};
