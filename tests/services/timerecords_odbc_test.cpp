// Time records on an SQL server (PostgreSQL through ODBC): rows read through the query,
// writes committed, and writes that fail rolled back. The table is made by the dataset
// layer: the dialects' own table creation speaks MSSQL and ORACLE column types.
#include "services/timerecords.h"

#include "data/filter/filtertable.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/table.h"

#include "dialectscope.h"
#include "fixedlocale.h"
#include "testenv.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

// Gives each test its own table on the server and a recorder bound to it. The recorder and the
// helper tables reach the connection through the database name, not through the db object.
class TimeRecordsOdbcTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BuildSchemaNames();
        db.SetDatabaseName("TimePG");
        db.SetDriverName("ODBC");
        db.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        db.Open();
        // Ten random hex digits keep the name unique, so parallel runs or a table left by an
        // aborted run do not collide.
        table = "Time" + QUuid::createUuid().toString(QUuid::Id128).left(10);
        TTable t;
        t.SetDatabaseName(db.DatabaseName());
        t.SetTableName(table);
        t.FieldDefs().Add(fnID_, ftInteger, 0, true);
        t.FieldDefs().Add(fnTime_ID_, ftInteger, 0, true);
        t.FieldDefs().Add(fnPerson_, ftString, 40);
        t.FieldDefs().Add(fnStart_Time_, ftDateTime);
        t.FieldDefs().Add(fnEnd_Time_, ftDateTime);
        t.FieldDefs().Add(fnDescription_, ftMemo, 40);
        t.FieldDefs().Add(fnUpdated_, ftDateTime);
        t.IndexDefs().Add("PK_" + table, fnID_ + ";" + fnTime_ID_, ixPrimary | ixUnique);
        t.CreateTable();
        // Created only after CreateTable, so the recorder finds the table in place.
        recorder = std::make_unique<TZorvTimeRecorder>(nullptr, QString(), db.DatabaseName(), table);
    }
    void TearDown() override
    {
        // The recorder goes before the table it works on is dropped.
        recorder.reset();
        // TearDown also runs after a failed SetUp. Without a connection there is nothing to drop.
        if (!db.Connected())
            return;
        try {
            db.Execute("DROP TABLE " + table);
        } catch (const Exception& e) {
            // Reports the table's name, so that a leftover can be removed by hand.
            ADD_FAILURE() << "cannot drop " << table.toStdString() << ": " << e.what();
        }
    }

    std::unique_ptr<TZorvTimeRecord> Record(int id, const QString& person, double start)
    {
        auto record = std::make_unique<TZorvTimeRecord>(nullptr, recorder.get());
        record->ID = id;
        record->Person = person;
        record->Start = start;
        // One hour as a fraction of a day. Start has to be set first, because the end is derived
        // from it.
        record->SetDuration(1.0 / 24);
        return record;
    }

    // Persons of the committed rows, read on a second connection.
    QStringList CommittedPersons()
    {
        // A separate connection does not see uncommitted rows of the first one, so a write without
        // a commit would show up as a missing person.
        TDatabase other;
        other.SetDatabaseName("TimePGRead");
        other.SetDriverName("ODBC");
        other.Params() << "ODBC CONNECT STRING=" + vesktest::pgConnectionString();
        other.Open();
        TQuery q;
        q.SetDatabaseName(other.DatabaseName());
        q.SetSQLText("SELECT " + fnPerson_ + " FROM " + table + " ORDER BY " + fnTime_ID_);
        q.Open();
        QStringList persons;
        for (q.First(); !q.Eof(); q.Next())
            persons << q.Fields(0)->AsString();
        return persons;
    }

    vesktest::USFormatScope format;
    vesktest::FixedNowScope now{45000.5};
    vesktest::DialectScope dialect{true, DriverMSSQL};
    // Declared before the recorder and therefore destroyed after it.
    TDatabase db;
    QString table;
    std::unique_ptr<TZorvTimeRecorder> recorder;
};

TEST_F(TimeRecordsOdbcTest, RecordsAreCommittedAndLoadedThroughTheQuery)
{
    auto first = Record(7, "ANNA", 40000.5);
    auto second = Record(7, "BERT", 40000.25);
    // AddRecord returns the new time ID, counted from 1.
    EXPECT_EQ(recorder->AddRecord(first.get()), 1);
    EXPECT_EQ(recorder->AddRecord(second.get()), 2);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(CommittedPersons(), (QStringList{"ANNA", "BERT"}));

    recorder->LoadRecords(7);
    ASSERT_EQ(recorder->Count(), 2);
    EXPECT_NE(dynamic_cast<TQuery*>(recorder->RowsDataSet()), nullptr);
    // Rows come by start time: 40000.25 lies before 40000.5, so BERT is first despite his higher
    // time ID.
    EXPECT_EQ(recorder->GetRecord(0)->Person, "BERT");
    EXPECT_EQ(recorder->RowsDataSet()->FieldByName(fnTime_)->DisplayText(), "1:00");

    recorder->DeleteTimeRecord(7, 2);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_EQ(CommittedPersons(), QStringList{"ANNA"});
}

TEST_F(TimeRecordsOdbcTest, FailedWritesAreRolledBack)
{
    auto first = Record(7, "ANNA", 40000.5);
    recorder->AddRecord(first.get());
    // Makes the server itself refuse a row, which is an error that arises during the write. The
    // row for ANNA already meets the condition, so the constraint can be added.
    db.Execute("ALTER TABLE " + table + " ADD CONSTRAINT CK_" + table + " CHECK (" + fnPerson_ + " <> 'BAD')");

    auto bad = Record(7, "BAD", 40001);
    EXPECT_THROW(recorder->AddRecord(bad.get()), Exception);
    EXPECT_FALSE(db.InTransaction());

    // Covers the update path with the record already stored. The failure must leave no transaction
    // open and the table closed, and the stored name must still be ANNA.
    first->Person = "BAD";
    EXPECT_THROW(recorder->SaveRecord(first.get()), Exception);
    EXPECT_FALSE(db.InTransaction());
    EXPECT_FALSE(recorder->TimeTable()->Active());
    EXPECT_EQ(CommittedPersons(), QStringList{"ANNA"});

    // The recorder writes again after the failures.
    first->Person = "CARL";
    // Reuses the same record object, which shows that neither it nor the recorder is stuck in the
    // failed write.
    recorder->SaveRecord(first.get());
    EXPECT_EQ(CommittedPersons(), QStringList{"CARL"});
}

} // namespace
