// A database on a PostgreSQL server of the test's own, reached through ODBC, while the
// server restarts or stays down for a while: the loss is said as a lost connection, the
// next use connects again, and a use that met the loss runs once more on the new connection
// unless a transaction's writes went with the old one.
#include "platform/db/database.h"
#include "platform/db/dberrors.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "ownpgserver.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class ReconnectTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { server = new vesktest::OwnPgServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(server->Ok()) << server->Error().toStdString();
        ASSERT_TRUE(server->Start() || true);
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("RECONNECT%1").arg(++counter));
        db->SetDriverName(QStringLiteral("ODBC"));
        db->Params() << QStringLiteral("ODBC CONNECT STRING=") + server->ConnectionString();
        db->Open();
        table = QStringLiteral("R%1").arg(counter);
        db->Execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(table));
        db->Execute(QStringLiteral("CREATE TABLE %1 (ID_ INTEGER PRIMARY KEY, NAME_ VARCHAR(30))").arg(table));
        db->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 'one')").arg(table));
    }
    void TearDown() override { db.reset(); }

    void Restart()
    {
        ASSERT_TRUE(server->Stop()) << server->Error().toStdString();
        ASSERT_TRUE(server->Start()) << server->Error().toStdString();
    }
    int Count(const QString& Where = QStringLiteral("1 = 1"))
    {
        TQuery q;
        q.SetDatabaseName(db->DatabaseName());
        q.SetSQLText(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, Where));
        q.Open();
        return q.Fields(0)->AsInteger();
    }
    // The error of a use, as text; empty when it went through.
    static QString Failure(const std::function<void()>& Use, bool* Lost = nullptr)
    {
        try {
            Use();
        } catch (const EDatabaseError& e) {
            if (Lost)
                *Lost = IsConnectionLost(e);
            return e.Message();
        }
        return QString();
    }

    static vesktest::OwnPgServer* server;
    static int counter;
    std::unique_ptr<TDatabase> db;
    QString table;
};

vesktest::OwnPgServer* ReconnectTest::server = nullptr;
int ReconnectTest::counter = 0;

} // namespace

// Each kind of use is the first after a restart: it goes through on a new connection.
TEST_F(ReconnectTest, TheFirstUseAfterARestartGoesThrough)
{
    auto table_ = std::make_unique<TTable>();
    table_->SetDatabaseName(db->DatabaseName());
    table_->SetTableName(table);
    table_->Open();
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"a query", [&] { EXPECT_EQ(Count(), 1); }},
        {"a statement", [&] { db->Execute(QStringLiteral("INSERT INTO %1 VALUES (2, 'two')").arg(table)); }},
        {"a query's statement",
         [&] {
             TQuery q;
             q.SetDatabaseName(db->DatabaseName());
             q.SetSQLText(QStringLiteral("UPDATE %1 SET NAME_ = 'uno' WHERE ID_ = 1").arg(table));
             q.ExecSQL();
         }},
        {"a table's post",
         [&] {
             table_->Append();
             table_->FieldByName(QStringLiteral("ID_"))->SetAsInteger(3);
             table_->FieldByName(QStringLiteral("NAME_"))->SetAsString(QStringLiteral("three"));
             table_->Post();
         }},
        {"a table's refresh", [&] { table_->Refresh(); EXPECT_EQ(table_->RecordCount(), 3); }},
        {"a structure read", [&] { EXPECT_TRUE(db->TableExists(table)); }},
        {"a transaction",
         [&] {
             db->StartTransaction();
             db->Execute(QStringLiteral("INSERT INTO %1 VALUES (4, 'four')").arg(table));
             db->Commit();
         }},
    };
    for (const auto& [name, use] : uses) {
        Restart();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(Failure(use), QString()) << name;
        EXPECT_FALSE(db->ConnectionLost()) << name;
    }
    EXPECT_EQ(Count(QStringLiteral("NAME_ IN ('uno', 'two', 'three', 'four')")), 4);
}

// While the server is down every use says that the connection is lost, and nothing else;
// once it is back the next use works.
TEST_F(ReconnectTest, WhileTheServerIsDownTheLossIsSaidAndTheNextUseAfterConnects)
{
    ASSERT_TRUE(server->Stop());
    for (int i = 0; i < 3; ++i) {
        bool lost = false;
        const QString error = Failure([&] { Count(); }, &lost);
        EXPECT_TRUE(lost) << error.toStdString();
        EXPECT_TRUE(error.startsWith(QLatin1String(ConnectionLostMessage))) << error.toStdString();
        EXPECT_TRUE(db->ConnectionLost());
        EXPECT_TRUE(db->Connected()) << "the database object stays open";
    }
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(Failure([&] { EXPECT_EQ(Count(), 1); }), QString());
    EXPECT_FALSE(db->ConnectionLost());
}

// A transaction that had only read (an edit holding its row) begins again on the new
// connection, and its write and commit go through. One whose writes went with the old
// connection has failed: its next statement and its commit say so, nothing of it is
// kept, and after its rollback the database works again.
TEST_F(ReconnectTest, ATransactionGoesOnOnlyWhenNothingItWroteWasLost)
{
    db->StartTransaction();
    EXPECT_EQ(Count(), 1);
    Restart();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(Failure([&] { db->Execute(QStringLiteral("UPDATE %1 SET NAME_ = 'kept' WHERE ID_ = 1").arg(table)); }),
              QString());
    EXPECT_EQ(Failure([&] { db->Commit(); }), QString());
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Count(QStringLiteral("NAME_ = 'kept'")), 1);

    db->StartTransaction();
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (5, 'gone')").arg(table));
    Restart();
    if (HasFatalFailure())
        return;
    bool lost = false;
    EXPECT_NE(Failure([&] { db->Execute(QStringLiteral("INSERT INTO %1 VALUES (6, 'half')").arg(table)); }, &lost),
              QString());
    EXPECT_TRUE(lost);
    lost = false;
    EXPECT_NE(Failure([&] { db->Commit(); }, &lost), QString());
    EXPECT_TRUE(lost);
    EXPECT_EQ(Failure([&] { db->Rollback(); }), QString());
    EXPECT_EQ(Count(QStringLiteral("ID_ IN (5, 6)")), 0) << "nothing of the lost transaction is kept";
    db->StartTransaction();
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (7, 'after')").arg(table));
    db->Commit();
    EXPECT_EQ(Count(QStringLiteral("ID_ = 7")), 1);
}
