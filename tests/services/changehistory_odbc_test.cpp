// The change-history writer on an SQL server (PostgreSQL through ODBC) with transactions
// in use: the row is committed with its own transaction, joins the caller's when one is
// active, and a failed write is rolled back.
#include "services/changehistory.h"

#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "dialectscope.h"
#include "fixedlocale.h"
#include "testenv.h"
#include "valuescope.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// SetUp leaves one record saved twice: orig holds its values after the first save and table stands
// on it after the second. Each test passes the two to the writer and reads the result over another
// connection.
class ChangeHistoryOdbcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildSchemaNames();
        // The counter gives each test its own database name within the process.
        db.SetDatabaseName(QString("HistPG%1").arg(++counter));
        db.SetDriverName("ODBC");
        db.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        db.Open();
        // Ten hex digits of a fresh UUID keep the table names apart on a server that other runs
        // may use or have left tables on.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        changes = "LogChg" + tag;
        source = "Times" + tag;

        TTable t;
        DefineSchemaTable(&t, tnLogChg);
        t.SetDatabaseName(db.DatabaseName());
        // Set after DefineSchemaTable, so the tagged name is the one created, whatever name the
        // definition brings.
        t.SetTableName(changes);
        t.CreateTable();

        TTable s;
        s.SetDatabaseName(db.DatabaseName());
        s.SetTableName(source);
        s.FieldDefs().Add(fnID_, ftInteger, 0, true);
        s.FieldDefs().Add(fnPerson_, ftString, 40);
        s.FieldDefs().Add(fnEnd_Time_, ftDateTime);
        s.FieldDefs().Add(fnDescription_, ftMemo, 40);
        // The two stamps change on every save and are never listed; the server reports
        // their names in lower case.
        s.FieldDefs().Add(fn_UPDATED, ftDateTime);
        s.FieldDefs().Add(fn_UPDATED_BY, ftString, 20);
        // PostgreSQL keeps index names unique within a schema, so the key's name carries the tag
        // as well.
        s.IndexDefs().Add("PK_" + source, fnID_, ixPrimary);
        s.CreateTable();

        changeTable.SetDatabaseName(db.DatabaseName());
        changeTable.SetTableName(changes);
        // The writer is given the address of changeTable, which is declared before it and so
        // outlives it. The table is left closed here.
        writer.SetChangeTable(&changeTable);
        writer.LoginId = "USER1";

        table.SetDatabaseName(db.DatabaseName());
        table.SetTableName(source);
        table.Open();
        table.Insert();
        table.FieldByName(fnID_)->SetAsInteger(4);
        table.FieldByName(fnPerson_)->SetAsString("USER1");
        table.FieldByName(fnEnd_Time_)->SetAsDateTime(39000.5);
        table.FieldByName(fnDescription_)->SetAsString("one two three");
        table.FieldByName(fn_UPDATED)->SetAsDateTime(39000.5);
        table.FieldByName(fn_UPDATED_BY)->SetAsString("USER1");
        table.Post();
        // Must run between the two saves: after the second one the old values could no longer be
        // read from the table.
        for (int i = 0; i < table.FieldCount(); ++i)
            orig << table.Fields(i)->FieldName() + "=" + TZorvChangeHistory::GetFieldValueText(table.Fields(i));
        // The end time, the description and both stamps change. Person_ stays the same and still
        // appears in the expected text, as a line without .1 or .2.
        table.Edit();
        table.FieldByName(fnEnd_Time_)->SetAsDateTime(39000.75);
        table.FieldByName(fnDescription_)->SetAsString("one four three");
        table.FieldByName(fn_UPDATED)->SetAsDateTime(39000.75);
        table.FieldByName(fn_UPDATED_BY)->SetAsString("USER2");
        table.Post();
    }

    void TearDown() override
    {
        // Both tables are closed before the drops, since an open cursor could hold a lock that
        // DROP TABLE waits for.
        table.Close();
        changeTable.Close();
        // When SetUp failed to connect there is nothing to drop.
        if (!db.Connected())
            return;
        // A test that stopped halfway may leave its transaction open; the drops must not become
        // part of it.
        if (db.InTransaction())
            db.Rollback();
        for (const QString& name : {changes, source}) {
            // Caught inside the loop, so a failure on the first table doesn't keep the second from
            // being dropped.
            try {
                db.Execute("DROP TABLE " + name);
            } catch (const Exception& e) {
                // The server keeps a stray table of a failed run; later runs use other names.
                ADD_FAILURE() << "cannot drop " << name.toStdString() << ": " << e.what();
            }
        }
    }

    // (ID_, Change_ID_, change text) of every committed row, read on a second connection.
    std::vector<std::tuple<int, int, QString>> CommittedRows()
    {
        // PostgreSQL shows a connection its own uncommitted rows, so reading through db couldn't
        // tell a committed row from a pending one.
        TDatabase other;
        other.SetDatabaseName(QString("HistPGRead%1").arg(counter));
        other.SetDriverName("ODBC");
        other.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        other.Open();
        TQuery q;
        q.SetDatabaseName(other.DatabaseName());
        // Ordered by change ID, so the tests can rely on rows[0] being the earliest change.
        q.SetSQLText("SELECT " + fn_ID + ", " + fn_Change_ID + ", " + fn_Change_Info + " FROM " + changes + " ORDER BY "
                     + fn_Change_ID);
        q.Open();
        std::vector<std::tuple<int, int, QString>> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows.emplace_back(q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger(), q.Fields(2)->AsString());
        return rows;
    }

    static int counter;
    // The three scopes come before db and the tables, so they are destroyed last and their
    // settings hold while the connection closes.
    vesktest::USFormatScope format;
    vesktest::DialectScope dialect{true, DriverMSSQL};
    vesktest::ValueScope<bool> force{ForceTransactions, true};
    TDatabase db;
    QString changes, source;
    TTable changeTable;
    TTable table;
    TZorvChangeHistory writer;
    QStringList orig;
};

int ChangeHistoryOdbcTest::counter = 0;

// PostgreSQL reports unquoted column names in lower case; the lines name the fields as the
// dataset has them.
const QString expectedText = "[Times.Edits]\r\n"
                             "person_=USER1\r\n"
                             "end_time_.1=39000.5\r\n"
                             "end_time_.2=39000.75\r\n"
                             "[Times.description_]\r\n"
                             "Inf=1,1,4,3,4,1,,\r\n"
                             "one twofour three\r\n";

TEST_F(ChangeHistoryOdbcTest, RowIsCommittedInItsOwnTransaction)
{
    writer.WriteChangedRecord(4, &orig, false, "", "", "Times", &table);
    // orig and the record still differ, so the same change is written again and must get change ID
    // 2.
    writer.WriteChangedRecord(4, &orig, false, "", "", "Times", &table);
    EXPECT_TRUE(writer.Posted());
    // No transaction may stay open after the writer's own one; the second connection then confirms
    // that it ended in a commit.
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(changeTable.Active());
    const auto rows = CommittedRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_tuple(4, 1, expectedText));
    EXPECT_EQ(std::get<1>(rows[1]), 2);
}

TEST_F(ChangeHistoryOdbcTest, CallersTransactionIsJoinedNotCommitted)
{
    db.StartTransaction();
    writer.WriteChangedRecord(4, &orig, false, "", "", "Times", &table);
    EXPECT_TRUE(writer.Posted());
    EXPECT_TRUE(db.InTransaction());
    // The row is posted but belongs to the caller's transaction, so the second connection sees
    // nothing yet. Had the writer committed, the row would show here and survive the rollback.
    EXPECT_TRUE(CommittedRows().empty());
    db.Rollback();
    EXPECT_TRUE(CommittedRows().empty());
}

TEST_F(ChangeHistoryOdbcTest, FailedPostIsRolledBack)
{
    // The constraint makes the server itself refuse the insert for ID -4, after the writer has
    // begun its work. ID 4 satisfies it, so it can stay for the second write.
    db.Execute("ALTER TABLE " + changes + " ADD CONSTRAINT CK_" + changes + " CHECK (" + fn_ID + " > 0)");
    // The ID stored in the history row comes from this argument; the record in table keeps ID 4.
    EXPECT_THROW(writer.WriteChangedRecord(-4, &orig, false, "", "", "Times", &table), Exception);
    EXPECT_FALSE(writer.Posted());
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(changeTable.Active());
    EXPECT_TRUE(CommittedRows().empty());

    writer.WriteChangedRecord(4, &orig, false, "", "", "Times", &table);
    const auto rows = CommittedRows();
    ASSERT_EQ(rows.size(), 1u);
    // The change ID is 1: the failed attempt used up no number.
    EXPECT_EQ(rows[0], std::make_tuple(4, 1, expectedText));
}

} // namespace
