// The dataset layer through ODBC, for real: the SQLite ODBC driver on a database file and
// the PostgreSQL server that the test command starts on loopback.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/query.h"
#include "platform/db/servertraits.h"
#include "platform/db/session.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <QDir>
#include <QScopeGuard>
#include <QUuid>
#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

enum class Server { SQLiteOdbc, PostgreSQL };

class OdbcTest : public ::testing::TestWithParam<Server>
{
protected:
    void SetUp() override
    {
        const QString conn = GetParam() == Server::PostgreSQL
            ? vesktest::pgConnectionString()
            : vesktest::sqliteOdbcConnectionString(QDir(vesktest::newTempDir(QStringLiteral("odbc"))).filePath(QStringLiteral("data.sqlite")));
        ASSERT_FALSE(conn.isEmpty());
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("ODBC%1").arg(++counter));
        db->SetDriverName(QStringLiteral("ODBC"));
        db->Params() << QStringLiteral("ODBC CONNECT STRING=") + conn;
        db->Open();
        // A table name of its own for every test, since the server outlives the test.
        table = QStringLiteral("T%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    }
    void TearDown() override
    {
        if (db && db->Connected()) {
            try {
                db->Execute(QStringLiteral("DROP TABLE %1").arg(table));
            } catch (...) {
            }
        }
        db.reset();
    }

    std::unique_ptr<TTable> MakeTable(int rows)
    {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(db->DatabaseName());
        t->SetTableName(table);
        t->FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t->FieldDefs().Add(QStringLiteral("Name_"), ftString, 30);
        t->FieldDefs().Add(QStringLiteral("Born_"), ftDateTime);
        t->FieldDefs().Add(QStringLiteral("Score_"), ftFloat);
        t->FieldDefs().Add(QStringLiteral("Notes_"), ftMemo);
        t->IndexDefs().Add(QStringLiteral("PK_") + table, QStringLiteral("ID_"), ixPrimary);
        t->IndexDefs().Add(table + QStringLiteral("_NAME"), QStringLiteral("Name_"), 0);
        t->CreateTable();
        t->Open();
        db->StartTransaction();
        for (int i = 1; i <= rows; ++i) {
            t->Append();
            t->FieldByName(QStringLiteral("ID_"))->SetAsInteger(i);
            t->FieldByName(QStringLiteral("Name_"))->SetAsString(QStringLiteral("N%1").arg(1000 - i));
            t->FieldByName(QStringLiteral("Born_"))->SetAsDateTime(EncodeDate(2021, 3, 1 + i % 28) + EncodeTime(10, 30, 0, 0));
            if (i % 10)
                t->FieldByName(QStringLiteral("Score_"))->SetAsFloat(i / 4.0);
            t->Post();
        }
        db->Commit();
        return t;
    }

    static int counter;
    std::unique_ptr<TDatabase> db;
    QString table;
};

int OdbcTest::counter = 0;

} // namespace

TEST_P(OdbcTest, ConnectsAndKnowsTheServerKind)
{
    EXPECT_TRUE(db->IsSQLBased());
    EXPECT_EQ(db->Kind(), GetParam() == Server::PostgreSQL ? TDatabaseKind::PostgreSQL : TDatabaseKind::SQLite);
}

TEST_P(OdbcTest, TableWalksFindsAndEditsThroughOdbc)
{
    auto t = MakeTable(150);
    EXPECT_EQ(t->RecordCount(), 150);
    int n = 0, last = 0;
    bool ordered = true;
    for (t->First(); !t->Eof(); t->Next()) {
        const int id = t->FieldByName(QStringLiteral("ID_"))->AsInteger();
        ordered = ordered && id > last;
        last = id;
        ++n;
    }
    EXPECT_EQ(n, 150);
    EXPECT_TRUE(ordered);
    t->Last();
    t->Prior();
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_"))->AsInteger(), 149);

    ASSERT_TRUE(t->FindKey({77}));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Name_"))->AsString(), QStringLiteral("N923"));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Born_"))->AsDateTime(), EncodeDate(2021, 3, 22) + EncodeTime(10, 30, 0, 0));
    EXPECT_DOUBLE_EQ(t->FieldByName(QStringLiteral("Score_"))->AsFloat(), 19.25);
    t->Edit();
    t->FieldByName(QStringLiteral("Notes_"))->SetAsString(QStringLiteral("line 1\r\nline 2"));
    t->FieldByName(QStringLiteral("Score_"))->Clear();
    t->Post();
    t->Close();
    t->Open();
    ASSERT_TRUE(t->FindKey({77}));
    EXPECT_EQ(t->FieldByName(QStringLiteral("Notes_"))->AsString(), QStringLiteral("line 1\r\nline 2"));
    EXPECT_TRUE(t->FieldByName(QStringLiteral("Score_"))->IsNull());

    ASSERT_TRUE(t->Locate(QStringLiteral("Name_"), QStringLiteral("n900"), loCaseInsensitive));
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_"))->AsInteger(), 100);
    ASSERT_TRUE(t->Locate(QStringLiteral("ID_;Name_"), QVariantList{120, QStringLiteral("N88")}, loPartialKey));
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_"))->AsInteger(), 120);
    EXPECT_FALSE(t->Locate(QStringLiteral("Name_"), QStringLiteral("n900"), 0));

    t->SetIndexFieldNames(QStringLiteral("Name_"));
    t->First();
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_"))->AsInteger(), 150);   // N850 sorts first

    t->SetIndexFieldNames(QString());
    ASSERT_TRUE(t->FindKey({10}));
    t->Delete();
    EXPECT_EQ(t->FieldByName(QStringLiteral("ID_"))->AsInteger(), 11);
    EXPECT_EQ(t->RecordCount(), 149);
}

// A table without a key cannot re-read one row: a walk that read few columns must not
// leave rows that later read the other columns as null.
TEST_P(OdbcTest, TableWithoutKeyReadsColumnsNotReadBefore)
{
    db->Execute(QStringLiteral("CREATE TABLE %1 (A_ INTEGER, B_ VARCHAR(20), C_ INTEGER, D_ INTEGER, E_ INTEGER)").arg(table));
    for (int i = 1; i <= 5; ++i)
        db->Execute(QStringLiteral("INSERT INTO %1 VALUES (?, ?, ?, ?, ?)").arg(table), {i, QStringLiteral("b%1").arg(i), i * 10, i, i});
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(table);
    t.Open();
    int sum = 0;
    for (t.First(); !t.Eof(); t.Next())
        sum += t.FieldByName(QStringLiteral("A_"))->AsInteger();
    EXPECT_EQ(sum, 15);
    std::set<QString> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen.insert(t.FieldByName(QStringLiteral("B_"))->AsString() + QString::number(t.FieldByName(QStringLiteral("C_"))->AsInteger()));
    EXPECT_EQ(seen, (std::set<QString>{"b110", "b220", "b330", "b440", "b550"}));
}

// A query's fields made before it opens: the data fields from the described result, a
// calculated one beside them.
TEST_P(OdbcTest, QueryFieldsMadeBeforeOpening)
{
    auto t = MakeTable(3);
    t->Close();
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("SELECT ID_, Score_, Name_ FROM %1 WHERE ID_ >= :FROM ORDER BY ID_").arg(table));
    q.ParamByName(QStringLiteral("FROM"))->SetAsInteger(2);
    q.FieldDefs().Update();
    ASSERT_EQ(q.FieldDefs().Count(), 3);
    EXPECT_FALSE(q.Active());
    q.CreateFieldsFromDefs();
    q.CreateField(QStringLiteral("Twice"), ftFloat, 0, fkCalculated);
    q.OnCalcFields = [](TDataSet* ds) {
        ds->FieldByName(QStringLiteral("Twice"))->SetAsFloat(ds->FieldByName(QStringLiteral("Score_"))->AsFloat() * 2);
    };
    q.Open();
    ASSERT_EQ(q.FieldCount(), 4);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID_"))->AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("Name_"))->AsString(), QStringLiteral("N998"));
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("Twice"))->AsFloat(), 1.0);
    q.Next();
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("Twice"))->AsFloat(), 1.5);
}

TEST_P(OdbcTest, EngineCodesFromServerErrors)
{
    auto t = MakeTable(3);
    t->Append();
    t->FieldByName(QStringLiteral("ID_"))->SetAsInteger(2);
    try {
        t->Post();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_KEYVIOL) << e.Message().toStdString();
    }
    t->Cancel();

    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("select * from NoSuchTable_%1").arg(table));
    try {
        q.Open();
        FAIL();
    } catch (const EDBEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), DBIERR_NOSUCHTABLE) << e.Message().toStdString();
    }
}

TEST_P(OdbcTest, QueriesAndTransactions)
{
    auto t = MakeTable(20);
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("select ID_, Name_ from %1 where ID_ > :low and Name_ <> :name order by ID_").arg(table));
    q.ParamByName(QStringLiteral("low"))->SetAsInteger(15);
    q.ParamByName(QStringLiteral("name"))->SetAsString(QStringLiteral("N982"));
    q.Open();
    EXPECT_EQ(q.RecordCount(), 4);   // 16, 17, 19, 20
    EXPECT_EQ(q.FieldByName(QStringLiteral("ID_"))->AsInteger(), 16);
    q.Close();

    db->StartTransaction();
    TQuery del;
    del.SetDatabaseName(db->DatabaseName());
    del.SetSQLText(QStringLiteral("delete from %1 where ID_ <= :id").arg(table));
    del.ParamByName(QStringLiteral("id"))->SetAsInteger(5);
    del.ExecSQL();
    EXPECT_EQ(del.RowsAffected(), 5);
    db->Rollback();
    t->Refresh();
    EXPECT_EQ(t->RecordCount(), 20);
}

INSTANTIATE_TEST_SUITE_P(Servers, OdbcTest, ::testing::Values(Server::SQLiteOdbc, Server::PostgreSQL),
                         [](const auto& info) { return info.param == Server::PostgreSQL ? "PostgreSQL" : "SQLiteOdbc"; });

TEST_P(OdbcTest, BinaryParametersAndBlobFields)
{
    const bool pg = GetParam() == Server::PostgreSQL;
    db->Execute(QStringLiteral("CREATE TABLE %1 (ID_ INTEGER PRIMARY KEY, Data_ %2)").arg(table, pg ? QStringLiteral("bytea") : QStringLiteral("BLOB")));
    const QByteArray bytes("\x00\x01\x02\xff", 4);
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("INSERT INTO %1 (ID_, Data_) VALUES (:id, :data)").arg(table));
    q.ParamByName(QStringLiteral("id"))->SetAsInteger(1);
    q.ParamByName(QStringLiteral("data"))->SetAsBlob(bytes);
    q.ExecSQL();
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(table);
    t.Open();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Data_"))->AsBytes(), bytes);
    t.Edit();
    t.FieldByName(QStringLiteral("Data_"))->SetAsBytes(QByteArray("xyz"));
    t.Post();
    t.Refresh();
    EXPECT_EQ(t.FieldByName(QStringLiteral("Data_"))->AsBytes(), QByteArray("xyz"));
}

// A date-time column created from the ORACLE dialect's text ("date", which holds the time
// of day there) keeps the time it was given on PostgreSQL, whose "date" would drop it.
TEST_P(OdbcTest, OracleDateColumnKeepsItsTimeOfDay)
{
    if (GetParam() != Server::PostgreSQL)
        return;   // the SQLite ODBC driver keeps the text it is given
    TQuery ddl;
    ddl.SetDatabaseName(db->DatabaseName());
    ddl.SetSQLText(QStringLiteral("Create table %1 (\n     ID_ integer NOT NULL,\n     OPEN_DATE_ date,\n     DUE_ date NOT NULL,\n"
                                  "     Constraint PK_%1 Primary Key (ID_))").arg(table));
    ddl.ExecSQL();
    const double stamp = EncodeDate(2022, 11, 5) + EncodeTime(17, 45, 12, 0);
    {
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(table);
        t.Open();
        t.Insert();
        t.FieldByName(QStringLiteral("ID_"))->SetAsInteger(1);
        t.FieldByName(QStringLiteral("OPEN_DATE_"))->SetAsDateTime(stamp);
        t.FieldByName(QStringLiteral("DUE_"))->SetAsDateTime(stamp + 1);
        t.Post();
    }
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(table);
    t.Open();
    ASSERT_TRUE(t.FindKey({1}));
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("OPEN_DATE_"))->AsDateTime(), stamp);
    EXPECT_DOUBLE_EQ(t.FieldByName(QStringLiteral("DUE_"))->AsDateTime(), stamp + 1);
}

// A table of the same name in another schema is not this connection's table: it neither
// exists for it nor gets dropped in its place (tests of other programs share the server).
TEST_P(OdbcTest, TablesOfOtherSchemasAreNotSeen)
{
    if (GetParam() != Server::PostgreSQL)
        return;   // SQLite has no schemas
    const QString other = QStringLiteral("s") + table.toLower();
    db->Execute(QStringLiteral("CREATE SCHEMA ") + other);
    const auto dropSchema = qScopeGuard([&] { db->Execute(QStringLiteral("DROP SCHEMA ") + other + QStringLiteral(" CASCADE")); });
    db->Execute(QStringLiteral("CREATE TABLE ") + other + QLatin1Char('.') + table + QStringLiteral(" (ID_ integer)"));
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(table);
    EXPECT_FALSE(t.Exists());
    // Created here, it is a table of its own, and the other schema's stays.
    MakeTable(2);
    EXPECT_TRUE(t.Exists());
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("Select count(*) from ") + other + QLatin1Char('.') + table);
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 0);
}

// A table locked for a transaction keeps the other connections' writes out until the
// transaction ends; without a transaction there is nothing to hold the lock.
TEST_P(OdbcTest, TableLockedForTheTransactionKeepsOtherWritersOut)
{
    MakeTable(1);
    EXPECT_THROW(LockTableForTransaction(*db, table), EDatabaseError);
    TDatabase other;
    other.SetDatabaseName(QStringLiteral("ODBCOther%1").arg(counter));
    other.SetDriverName(QStringLiteral("ODBC"));
    other.Params() = db->Params();
    other.Open();
    const bool pg = GetParam() == Server::PostgreSQL;
    if (pg)
        other.Execute(QStringLiteral("SET lock_timeout = '300ms'"));
    const QString insert = QStringLiteral("INSERT INTO %1 (ID_, Name_) VALUES (?, ?)").arg(table);

    db->StartTransaction();
    EXPECT_THROW(LockTableForTransaction(*db, QStringLiteral("NoSuch") + table), EDBEngineError);
    LockTableForTransaction(*db, table);
    if (pg)   // SQLite lets one connection write at a time anyway: no lock is taken there
        EXPECT_THROW(other.Execute(insert, {2, QStringLiteral("other")}), EDBEngineError);
    db->Commit();
    other.Execute(insert, {3, QStringLiteral("other")});
}

// The SQLite engine's errors come out as the same engine errors whether the file is local
// or reached through the SQLite ODBC driver.
TEST(OdbcErrors, SqliteErrorsAreTheSameEngineErrorsThroughBothDrivers)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("errors"));
    TDatabase local;
    local.SetDatabaseName(QStringLiteral("ErrLocal"));
    local.SetDirectory(dir);
    TDatabase odbc;
    odbc.SetDatabaseName(QStringLiteral("ErrOdbc"));
    odbc.SetDriverName(QStringLiteral("ODBC"));
    odbc.Params() << QStringLiteral("ODBC CONNECT STRING=")
                         + vesktest::sqliteOdbcConnectionString(QDir(dir).filePath(QStringLiteral("other.sqlite")));
    struct Case { const char* sql; int code; };
    const Case cases[] = {
        {"INSERT INTO E (ID_, Name_, Qty_) VALUES (1, 'b', 1)", DBIERR_KEYVIOL},
        {"INSERT INTO E (ID_, Name_, Qty_) VALUES (2, NULL, 1)", DBIERR_REQDERR},
        {"INSERT INTO E (ID_, Name_, Qty_) VALUES (3, 'c', -1)", DBIERR_MINVALERR},
        {"SELECT * FROM NoSuchTable", DBIERR_NOSUCHTABLE},
        {"CREATE TABLE E (ID_ integer)", DBIERR_TABLEEXISTS},
        {"SELEKT 1", DBIERR_SQLSYNTAX},
        {"UPDATE E SET NoSuchColumn_ = 1", DBIERR_INVALIDFIELDNAME},
    };
    for (TDatabase* db : {&local, &odbc}) {
        db->Open();
        db->Execute(QStringLiteral("CREATE TABLE E (ID_ integer PRIMARY KEY, Name_ varchar(10) NOT NULL, "
                                   "Qty_ integer CHECK (Qty_ >= 0))"));
        db->Execute(QStringLiteral("INSERT INTO E (ID_, Name_, Qty_) VALUES (1, 'a', 1)"));
        for (const Case& c : cases) {
            try {
                db->Execute(QString::fromLatin1(c.sql));
                ADD_FAILURE() << c.sql << " passed on " << db->DatabaseName().toStdString();
            } catch (const EDBEngineError& e) {
                EXPECT_EQ(e.ErrorCode(), c.code) << c.sql << " on " << db->DatabaseName().toStdString() << ": "
                                                 << e.Message().toStdString();
            }
        }
    }
}

// Index names are the server's per database (PostgreSQL, SQLite): two tables may still have
// indexes of the same name, the layer reads them under that name, deletes one table's
// without the other's, and a renamed table takes its indexes along.
TEST_P(OdbcTest, IndexesOfDifferentTablesMayShareAName)
{
    const QString second = table + QStringLiteral("b"), renamed = table + QStringLiteral("c");
    const auto dropOthers = qScopeGuard([&] {
        for (const QString& name : {second, renamed})
            if (db->TableExists(name))
                db->Execute(QStringLiteral("DROP TABLE ") + name);
    });
    auto make = [&](const QString& name) {
        auto t = std::make_unique<TTable>();
        t->SetDatabaseName(db->DatabaseName());
        t->SetTableName(name);
        t->FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t->FieldDefs().Add(QStringLiteral("Name_"), ftString, 30);
        t->IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary | ixUnique);
        t->IndexDefs().Add(QStringLiteral("ALL_IDX_"), QStringLiteral("Name_"), ixUnique);
        t->CreateTable();
        return t;
    };
    auto first = make(table);
    auto other = make(second);
    db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_) VALUES (1, 'a')").arg(second));
    EXPECT_THROW(db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_) VALUES (2, 'a')").arg(second)), EDBEngineError);
    if (GetParam() != Server::PostgreSQL)
        return;   // the ODBC driver reads the indexes of PostgreSQL only

    other->IndexDefs().Update();
    ASSERT_NE(other->IndexDefs().Find(QStringLiteral("ALL_IDX_")), nullptr);
    EXPECT_EQ(other->IndexDefs().Find(QStringLiteral("ALL_IDX_"))->Fields.toUpper(), QStringLiteral("NAME_"));
    first->DeleteIndex(QStringLiteral("ALL_IDX_"));
    EXPECT_EQ(first->IndexDefs().Find(QStringLiteral("ALL_IDX_")), nullptr);
    other->IndexDefs().Update();
    EXPECT_NE(other->IndexDefs().Find(QStringLiteral("ALL_IDX_")), nullptr);

    other->RenameTable(renamed);
    other->IndexDefs().Update();
    EXPECT_NE(other->IndexDefs().Find(QStringLiteral("ALL_IDX_")), nullptr);
    make(second);
    other->DeleteIndex(QStringLiteral("ALL_IDX_"));
}

// A statement in a transaction runs in the transaction itself: no savepoint of its own
// (PostgreSQL gives the rows written under a savepoint the savepoint's transaction id).
TEST_P(OdbcTest, StatementsOfATransactionRunWithoutSavepoints)
{
    if (GetParam() != Server::PostgreSQL)
        return;   // SQLite has no transaction ids
    MakeTable(0);
    db->StartTransaction();
    for (int i = 1; i <= 3; ++i)
        db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_) VALUES (?, ?)").arg(table), {i, QStringLiteral("x")});
    TQuery q;
    q.SetDatabaseName(db->DatabaseName());
    q.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE xmin::text::bigint = txid_current() % 4294967296")
                     .arg(table));
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
    q.Close();
    db->Commit();
}

// A write that fails inside a transaction (a key violation the program answers) leaves the
// rows written before it and the transaction usable, for records and for statements.
TEST_P(OdbcTest, FailedWriteInATransactionKeepsTheWorkBeforeIt)
{
    auto t = MakeTable(2);
    auto add = [&](int id) {
        t->Append();
        t->FieldByName(QStringLiteral("ID_"))->SetAsInteger(id);
        t->Post();
    };
    TQuery insert;
    insert.SetDatabaseName(db->DatabaseName());
    insert.SetSQLText(QStringLiteral("INSERT INTO %1 (ID_, Name_) VALUES (:id, 'q')").arg(table));
    db->StartTransaction();
    add(10);
    EXPECT_THROW(add(1), EDBEngineError);
    t->Cancel();
    add(11);
    insert.ParamByName(QStringLiteral("id"))->SetAsInteger(2);
    EXPECT_THROW(insert.ExecSQL(), EDBEngineError);
    insert.ParamByName(QStringLiteral("id"))->SetAsInteger(12);
    insert.ExecSQL();
    t->First();
    t->Delete();
    db->Commit();

    TQuery ids;
    ids.SetDatabaseName(db->DatabaseName());
    ids.SetSQLText(QStringLiteral("SELECT ID_ FROM %1 ORDER BY ID_").arg(table));
    ids.Open();
    QList<int> got;
    for (; !ids.Eof(); ids.Next())
        got.append(ids.Fields(0)->AsInteger());
    EXPECT_EQ(got, (QList<int>{2, 10, 11, 12}));
}

// The text functions of the server dialect that the filters search with: a connection only
// looks for them and names what is missing; the upload's step makes the missing ones and
// keeps a site's own INSTR.
TEST(OdbcDialect, APostgreSQLConnectionOnlyLooksForTheTextFunctions)
{
    const QString conn = vesktest::pgConnectionString();
    ASSERT_FALSE(conn.isEmpty());
    TDatabase admin;
    admin.SetDatabaseName(QStringLiteral("OdbcDialectAdmin"));
    admin.SetDriverName(QStringLiteral("ODBC"));
    admin.Params() << QStringLiteral("ODBC CONNECT STRING=") + conn;
    admin.Open();
    // Two schemas of their own, where no INSTR is seen; the site has one of its own in the
    // second.
    const QString bare = QStringLiteral("dialect") + QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString site = bare + QStringLiteral("site");
    for (const QString& schema : {bare, site})
        admin.Execute(QStringLiteral("CREATE SCHEMA ") + schema);
    const auto drop = qScopeGuard([&] {
        for (const QString& schema : {bare, site})
            admin.Execute(QStringLiteral("DROP SCHEMA ") + schema + QStringLiteral(" CASCADE"));
    });
    admin.Execute(QStringLiteral("CREATE FUNCTION %1.instr(text, text) RETURNS integer AS 'SELECT 42' LANGUAGE sql").arg(site));

    const auto connect = [&](TDatabase& db, const QString& schema, const QString& name) {
        db.SetDatabaseName(name);
        db.SetDriverName(QStringLiteral("ODBC"));
        db.Params() << QStringLiteral("ODBC CONNECT STRING=") + conn + QStringLiteral(";ConnSettings=SET search_path TO ") + schema;
        db.Open();
    };
    const auto instrOf = [](TDatabase& db) {
        TQuery q;
        q.SetDatabaseName(db.DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT INSTR(UPPER('abcdef'), 'CD')"));
        q.Open();
        return q.Fields(0)->AsInteger();
    };
    {
        // A connection changes nothing: the site's function answers as before, and where
        // there is none, none is made.
        TDatabase siteDb;
        connect(siteDb, site, QStringLiteral("OdbcDialectSite"));
        EXPECT_EQ(instrOf(siteDb), 42);
        EXPECT_FALSE(MissingTextFunctions(siteDb).contains(QStringLiteral("instr(text, text)")));
        TDatabase bareDb;
        connect(bareDb, bare, QStringLiteral("OdbcDialectBare"));
        EXPECT_TRUE(MissingTextFunctions(bareDb).contains(QStringLiteral("instr(text, text)")));
        // A search there says what the server lacks and what makes it, before the server's
        // own words.
        try {
            instrOf(bareDb);
            ADD_FAILURE() << "INSTR answered on a server without it";
        } catch (const EDBEngineError& e) {
            const QStringList lines = e.Message().split(QLatin1Char('\n'));
            ASSERT_GE(lines.size(), 3) << e.Message().toStdString();
            // The dbms_lob ones are in a schema of their own, which an earlier upload to
            // this server may have made.
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The SQL server lacks the text functions the filters search "
                                                           "with: instr(text, text)")))
                << lines[0].toStdString();
            EXPECT_EQ(lines[0].section(QStringLiteral(": "), 1),
                      MissingTextFunctions(bareDb).join(QStringLiteral(", ")) + QLatin1Char('.'));
            EXPECT_EQ(lines[1], QStringLiteral("\"Upload SQL DB\" on the SQL Setup page of the database utility (VeskAdm) "
                                               "makes them; run it with an account that may create functions on the server."));
            EXPECT_TRUE(lines[2].contains(QStringLiteral("instr"))) << lines[2].toStdString();
        }
    }
    {
        // Where nothing may be created, the making fails and says so.
        TDatabase readOnly;
        connect(readOnly, bare, QStringLiteral("OdbcDialectReadOnly"));
        readOnly.Execute(QStringLiteral("SET default_transaction_read_only TO on"));
        EXPECT_THROW(AddMissingTextFunctions(readOnly), EDBEngineError);
        EXPECT_TRUE(MissingTextFunctions(readOnly).contains(QStringLiteral("instr(text, text)")));
    }
    // The upload's step makes what is missing, once, and leaves the site's own.
    TDatabase siteDb, bareDb;
    connect(siteDb, site, QStringLiteral("OdbcDialectSite2"));
    connect(bareDb, bare, QStringLiteral("OdbcDialectBare2"));
    EXPECT_FALSE(AddMissingTextFunctions(siteDb).contains(QStringLiteral("instr(text, text)")));
    EXPECT_EQ(instrOf(siteDb), 42);
    EXPECT_TRUE(AddMissingTextFunctions(bareDb).contains(QStringLiteral("instr(text, text)")));
    EXPECT_TRUE(MissingTextFunctions(bareDb).isEmpty());
    EXPECT_TRUE(AddMissingTextFunctions(bareDb).isEmpty());
    TQuery q;
    q.SetDatabaseName(bareDb.DatabaseName());
    q.SetSQLText(QStringLiteral("SELECT INSTR(UPPER('abcdef'), 'CD'), DBMS_LOB.INSTR('abc', 'b', 1, 1), "
                                "DBMS_LOB.SUBSTR('abcdef', 3)"));
    q.Open();
    EXPECT_EQ(q.Fields(0)->AsInteger(), 3);
    EXPECT_EQ(q.Fields(1)->AsInteger(), 2);
    EXPECT_EQ(q.Fields(2)->AsString(), QStringLiteral("abc"));
}

// The row lock an edit takes on an SQL server, in each server's form: the text the row is
// read with, the table's hints on MS SQL Server.
TEST(OdbcDialect, TheRowLockOfAnEditInEachServersForm)
{
    const QString columns = QStringLiteral("\"ID_\", \"Title_\""), table = QStringLiteral("\"Log\""),
                  where = QStringLiteral("\"ID_\" = ?");
    const struct
    {
        TDatabaseKind kind;
        const char* sql;
    } cases[] = {
        {TDatabaseKind::PostgreSQL, "SELECT \"ID_\", \"Title_\" FROM \"Log\" WHERE \"ID_\" = ? FOR UPDATE NOWAIT"},
        {TDatabaseKind::Oracle, "SELECT \"ID_\", \"Title_\" FROM \"Log\" WHERE \"ID_\" = ? FOR UPDATE NOWAIT"},
        {TDatabaseKind::MSSQL, "SELECT \"ID_\", \"Title_\" FROM \"Log\" WITH (UPDLOCK, ROWLOCK, NOWAIT) WHERE \"ID_\" = ?"},
        {TDatabaseKind::SQLite, ""},
        {TDatabaseKind::MySQL, ""},
        {TDatabaseKind::Local, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RowLockingSelect(c.kind, columns, table, where), QString::fromLatin1(c.sql)) << int(c.kind);
}
