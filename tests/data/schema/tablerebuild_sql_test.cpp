// The table rebuild on an SQL server (the SQLite ODBC driver, ORACLE dialect): the new
// table and its indexes are made with the table creator, under a new key name.
#include "data/schema/tablerebuild.h"

#include "data/schema/tablecreate.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/fielddefs.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Builds a real table over an SQL connection, rebuilds it with one more column, and checks that
// rows, memos, nulls and the unique key survive. TTableCreate runs its statements through the
// query it is given; the rebuilder then works on the same database, found by its name. The SQL
// flag and the dialect are shared settings, so they are set before anything else and put back at
// the end.
TEST(SQLRebuild, RebuildsThroughTheTableCreator)
{
    IsSQL = true;
    SetSQLDialect(DriverOracle);
    // Clears earlier messages, so that the later check for no messages covers this rebuild alone.
    TDialogSeam::Reset();
    TDatabase db;
    db.SetDatabaseName("H5REBUILD");
    db.SetDriverName("ODBC");
    db.Params() << "ODBC CONNECT STRING=" +
                       vesktest::sqliteOdbcConnectionString(vesktest::newTempDir() + "/r.sqlite");
    db.Open();

    TTable source;
    source.SetDatabaseName("H5REBUILD");
    source.FieldDefs().Add("Code_", ftString, 10);
    source.FieldDefs().Add("Notes_", ftMemo, 10);
    source.FieldDefs().Add("Flag_", ftSmallint);
    source.IndexDefs().Add("", "Code_", ixPrimary | ixUnique);
    source.IndexDefs().Add("FLAG_IDX", "Flag_;Code_", 0);
    TQuery query;
    query.SetDatabaseName("H5REBUILD");
    TTableCreate creator;
    creator.Query = &query;
    creator.CreateTable(&source, "CODES", false, true, "", "");
    // True says the primary key came with the table, which leaves only FLAG_IDX to create.
    creator.CreateIndexes(&source, "CODES", true, "");
    query.SetSQLText("INSERT INTO CODES (Code_, Notes_, Flag_) VALUES ('A', :n, 1)");
    query.ParamByName("n")->SetAsMemo(QString(3000, 'a'));
    query.ExecSQL();
    // Notes_ is left out and has no default, so row B holds a real null. The copy must keep it
    // null and not turn it into an empty text.
    query.SetSQLText("INSERT INTO CODES (Code_, Flag_) VALUES ('B', 0)");
    query.ExecSQL();

    TTable codes;
    codes.SetDatabaseName("H5REBUILD");
    codes.SetTableName("CODES");
    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &codes;
    // Runs after each field definition is made for the new table. Adding Extra_ right after Flag_
    // puts it behind that column.
    rebuilder.AfterCreateField = [](TTable* table, TFieldDef* def, int& fno) {
        if (def->Name.compare("Flag_", Qt::CaseInsensitive) == 0)
            table->FieldDefs().Add("Extra_", ftString, 40);
    };
    ASSERT_TRUE(rebuilder.Rebuild());
    EXPECT_EQ(rebuilder.CopiedRecords, 2);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    // XCODES and OCODES are the working names of the new and the old copy; neither may remain
    // after a successful rebuild.
    EXPECT_FALSE(db.TableExists("XCODES"));
    EXPECT_FALSE(db.TableExists("OCODES"));

    TQuery check;
    check.SetDatabaseName("H5REBUILD");
    // Naming Extra_ makes this query fail if the rebuilt table lacks the new column.
    check.SetSQLText("SELECT Code_, Notes_, Flag_, Extra_ FROM CODES ORDER BY Code_");
    check.Open();
    EXPECT_EQ(check.Fields(0)->AsString(), "A");
    EXPECT_EQ(check.Fields(1)->AsString(), QString(3000, 'a'));
    EXPECT_EQ(check.Fields(2)->AsInteger(), 1);
    check.Next();
    EXPECT_EQ(check.Fields(0)->AsString(), "B");
    EXPECT_TRUE(check.Fields(1)->IsNull());
    check.Close();
    // The key and the index are there again: a duplicate code is refused.
    query.SetSQLText("INSERT INTO CODES (Code_, Flag_) VALUES ('B', 0)");
    EXPECT_ANY_THROW(query.ExecSQL());
    db.Close();
    IsSQL = false;
    SetSQLDialect(DriverMSSQL);
}

} // namespace
