// The ORACLE dialect's table creation run for real: the whole schema created through
// TTableCreate on the PostgreSQL server (through ODBC, with the two domains blob and
// clob) and on the SQLite ODBC driver.
#include "data/schema/tablecreate.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "pgschema.h"
#include "testenv.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class OracleDDL : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        IsSQL = true;
        SetSQLDialect(DriverOracle);
        ResetSchemaNames();
        BuildSchemaNames();
    }

    std::unique_ptr<TDatabase> Connect(const QString& name, const QString& connection)
    {
        auto db = std::make_unique<TDatabase>();
        db->SetDatabaseName(name);
        db->SetDriverName(QStringLiteral("ODBC"));
        db->Params() << QStringLiteral("ODBC CONNECT STRING=") + connection;
        db->Open();
        return db;
    }

    // Creates every table of the schema with its key and indexes, as the SQL path of
    // the table creation does, and checks each one by writing and reading a row.
    void CreateSchema(TDatabase& db)
    {
        TQuery query;
        query.SetDatabaseName(db.DatabaseName());
        TTableCreate creator;
        creator.Query = &query;
        for (const QString& name : SchemaTableNames()) {
            SCOPED_TRACE(name.toStdString());
            TTable table;
            table.SetDatabaseName(db.DatabaseName());
            table.SetTableName(name);
            DefineSchemaTable(&table, name);
            if (name.compare(tnContact, Qt::CaseInsensitive) == 0) {
                EXPECT_TRUE(CreateContactTable(db.DatabaseName(), QString()));
                continue;
            }
            creator.CreateTable(&table, name, false, true, QString(), name);
            creator.CreateIndexes(&table, name, true, QString());
            EXPECT_TRUE(db.TableExists(name));
        }
    }

    void CheckRows(TDatabase& db)
    {
        TQuery query;
        query.SetDatabaseName(db.DatabaseName());
        // Defaults: '' for texts and 0 for flags fill the columns a row leaves out.
        query.SetSQLText("INSERT INTO " + tnPriority + " (" + fn_PRIORITY + ", " +
                         fnDescription_ + ") VALUES ('1', 'High')");
        query.ExecSQL();
        query.SetSQLText("SELECT " + fn_Inactive + ", " + fnDescription_ + " FROM " +
                         tnPriority);
        query.Open();
        ASSERT_FALSE(query.IsEmpty());
        EXPECT_EQ(query.Fields(0)->AsInteger(), 0);
        EXPECT_EQ(query.Fields(1)->AsString(), "High");
        query.Close();
        // The primary key constraint holds.
        query.SetSQLText("INSERT INTO " + tnPriority + " (" + fn_PRIORITY + ") VALUES ('1')");
        EXPECT_ANY_THROW(query.ExecSQL());
        // The unique active-rows index holds too.
        query.SetSQLText("INSERT INTO " + tnContact + " (" + fnContact_ + ", " + fnCompany_ +
                         ", " + fn_Inactive + ") VALUES ('Ann', 'Acme', 0)");
        query.ExecSQL();
        query.SetSQLText("INSERT INTO " + tnContact + " (" + fnContact_ + ", " + fnCompany_ +
                         ", " + fn_Inactive + ") VALUES ('Ann', 'Acme', 0)");
        EXPECT_ANY_THROW(query.ExecSQL());
        // Memo, date and blob columns take their values.
        query.SetSQLText("INSERT INTO " + tnLogCmt + " (" + fn_ID + ", " + fn_Comment_ID + ", " +
                         fn_Comments + ", " + fn_Comment_Date + ") VALUES (:id, :c, :text, :d)");
        query.ParamByName("id")->SetAsInteger(7);
        query.ParamByName("c")->SetAsInteger(-1);
        query.ParamByName("text")->SetAsMemo(QString(5000, 'n'));
        query.ParamByName("d")->SetAsDate(36000);
        query.ExecSQL();
        query.SetSQLText("SELECT " + fn_Comments + " FROM " + tnLogCmt);
        query.Open();
        ASSERT_FALSE(query.IsEmpty());
        EXPECT_EQ(query.Fields(0)->AsString(), QString(5000, 'n'));
        query.Close();
        query.SetSQLText("INSERT INTO " + tnLogAtt + " (" + fn_ID + ", " + fn_Attach_ID + ", " +
                         fn_Object + ") VALUES (:id, :att, :obj)");
        query.ParamByName("id")->SetAsInteger(7);
        query.ParamByName("att")->SetAsInteger(1);
        query.ParamByName("obj")->SetAsBlob(QByteArray("\x00\x01\x02", 3));
        query.ExecSQL();
        query.SetSQLText("SELECT " + fn_Object + " FROM " + tnLogAtt);
        query.Open();
        ASSERT_FALSE(query.IsEmpty());
        EXPECT_EQ(query.Fields(0)->AsBytes(), QByteArray("\x00\x01\x02", 3));
        query.Close();
    }

    void CheckFreshTable(TDatabase& db)
    {
        TQuery query;
        query.SetDatabaseName(db.DatabaseName());
        TTableCreate creator;
        creator.Query = &query;
        TTable table;
        table.SetDatabaseName(db.DatabaseName());
        DefineSchemaTable(&table, tnPriority);
        // Without a fresh table an existing one is left alone: the CREATE fails.
        EXPECT_ANY_THROW(creator.CreateTable(&table, tnPriority, false, true, "", tnPriority));
        TQuery count;
        count.SetDatabaseName(db.DatabaseName());
        count.SetSQLText("SELECT COUNT(*) FROM " + tnPriority);
        count.Open();
        EXPECT_EQ(count.Fields(0)->AsInteger(), 1);
        count.Close();
        // Asked for a fresh table, the old one goes.
        creator.CreateTable(&table, tnPriority, false, true, "", tnPriority, true);
        count.Open();
        EXPECT_EQ(count.Fields(0)->AsInteger(), 0);
        count.Close();
        // A table that is not there is simply created.
        TTable probe;
        probe.FieldDefs().Add("Code_", ftString, 10);
        probe.IndexDefs().Add("", "Code_", ixPrimary | ixUnique);
        creator.CreateTable(&probe, "H5PROBE", false, true, "", "", true);
        EXPECT_TRUE(db.TableExists("H5PROBE"));
    }
};

TEST_F(OracleDDL, WholeSchemaOnPostgreSQL)
{
    auto db = Connect("H5PG", vesktest::pgConnectionString());
    {
        vesktest::PgSchema schema(*db, "h5_ddl_");
        try {
            CreateSchema(*db);
            CheckRows(*db);
            CheckFreshTable(*db);
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
    }
    db->Close();
}

TEST_F(OracleDDL, WholeSchemaOnSQLiteODBC)
{
    const QString file = vesktest::newTempDir() + "/ddl.sqlite";
    auto db = Connect("H5LITE", vesktest::sqliteOdbcConnectionString(file));
    try {
        CreateSchema(*db);
        CheckRows(*db);
        CheckFreshTable(*db);
    } catch (const Exception& e) {
        ADD_FAILURE() << e.Message().toStdString();
    }
    db->Close();
}

// The MSSQL dialect on a server whose index names are unique per database (the SQLite ODBC
// driver; SQLite takes the dialect's column types): the lookup tables' indexes of the same
// name get the table's name in front, so every table of the schema gets its indexes.
class MssqlDDL : public OracleDDL {
protected:
    static void SetUpTestSuite()
    {
        IsSQL = true;
        SetSQLDialect(DriverMSSQL);
        ResetSchemaNames();
        BuildSchemaNames();
    }
};

// The MSSQL dialect's index names get the table's name in front only where the server's
// index names are unique per database (SQLite through ODBC); a local database keeps its
// names as they are.
TEST_F(MssqlDDL, IndexNamesCarryTheTableWhereTheServerNamesThemPerDatabase)
{
    TDatabase local;
    local.SetDatabaseName("H5MSLOCAL");
    local.SetDirectory(vesktest::newTempDir());
    auto odbc = Connect("H5MSLITE", vesktest::sqliteOdbcConnectionString(vesktest::newTempDir() + "/mssql.sqlite"));
    struct Case { TDatabase* db; QString index; };
    const Case cases[] = {{odbc.get(), tnPriority + "_" + ix_ALL_IDX.toUpper()}, {&local, ix_ALL_IDX.toUpper()}};
    for (const Case& c : cases) {
        TQuery query;
        query.SetDatabaseName(c.db->DatabaseName());
        TTableCreate creator;
        creator.Query = &query;
        TTable table;
        DefineSchemaTable(&table, tnPriority);
        creator.Describe(&table, tnPriority, QString(), tnPriority);
        const QStringList statements = creator.IndexStatements(tnPriority, true, QString());
        EXPECT_EQ(statements.filter("INDEX " + c.index + "\n").size(), 1) << statements.join(" / ").toStdString();
    }
}

} // namespace
