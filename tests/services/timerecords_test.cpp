// Time records on a new server directory: creating the table, adding, loading with a
// filter and totals, saving and deleting, and the record helpers.
#include "services/timerecords.h"

#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/table.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

// Times are stored to the millisecond.
constexpr double Millisecond = 1.0 / 86400000;

// Runs the recorder on a fresh server directory with the clock fixed at 45000.5, and counts its
// change events in before and after.
class TimeRecordsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = CreateNewServerDirectory(vesktest::newTempDir("time"));
        recorder = std::make_unique<TZorvTimeRecorder>(nullptr, QString(), dir, tnLogTime);
        recorder->BeforeChange = [this](TZorvTimeRecorder*) { ++before; };
        recorder->AfterChange = [this](TZorvTimeRecorder*) { ++after; };
    }

    // Adds a record with its length given in hours and returns the time ID it received. The record
    // ends with this call, so later checks read from what was stored.
    int Add(int id, const QString& person, double start, double hours, const QString& text = QString())
    {
        TZorvTimeRecord record(nullptr, recorder.get());
        record.ID = id;
        record.Person = person;
        record.Start = start;
        record.SetDuration(hours / 24);
        record.Description = text;
        return recorder->AddRecord(&record);
    }

    // Time IDs in the order in which the last load left the rows.
    QList<int> LoadedTimeIDs()
    {
        QList<int> ids;
        for (int i = 0; i < recorder->Count(); ++i)
            ids << recorder->GetRecord(i)->TimeID;
        return ids;
    }

    vesktest::USFormatScope format;
    vesktest::FixedNowScope now{45000.5};
    QString dir;
    std::unique_ptr<TZorvTimeRecorder> recorder;
    int before = 0, after = 0;
};

TEST_F(TimeRecordsTest, LoadSortsByStartWithTotalsAndPerson)
{
    EXPECT_EQ(Add(7, "ANNA", 40000.5, 2), 1);
    EXPECT_EQ(Add(7, "BERT", 40000.25, 1), 2);
    EXPECT_EQ(Add(8, "CARL", 40001, 3), 3); // another request: the time IDs run on
    EXPECT_EQ(Add(7, "anna", 40000.5, 0.5), 4);
    EXPECT_EQ(before, 4);
    EXPECT_EQ(after, 4);

    int loaded = 0;
    recorder->OnLoadRecord = [&loaded](TZorvTimeRecord*) { ++loaded; };
    // Loads the rows of request 7 only; the event fires once for each of the three.
    recorder->LoadRecords(7);
    EXPECT_EQ(loaded, 3);
    EXPECT_EQ(recorder->RowCount, 3);
    EXPECT_EQ(LoadedTimeIDs(), (QList<int>{2, 1, 4})); // by start, equal starts in row order
    // 2 + 1 + 0.5 hours. Without a filter both totals are equal.
    EXPECT_NEAR(recorder->TotalWorked, 3.5 / 24, Millisecond);
    EXPECT_NEAR(recorder->FilteredWorked, 3.5 / 24, Millisecond);
    // An asterisk stands for more than one person among the loaded rows.
    EXPECT_EQ(recorder->Person, "*");
    // The latest start within the request; 40001 belongs to request 8 and does not count.
    EXPECT_EQ(recorder->LatestStart, 40000.5);
    ASSERT_NE(recorder->FindRecord(1), nullptr);
    EXPECT_EQ(recorder->FindRecord(1)->Person, "ANNA");
    EXPECT_EQ(recorder->FindRecord(1)->Updated, 45000.5);
    // Time ID 3 exists in the table but was not loaded, and FindRecord searches the loaded rows
    // only.
    EXPECT_EQ(recorder->FindRecord(3), nullptr);

    // Only ANNA's rows pass; the other letter case of her name keeps the person.
    recorder->Filters()->AddValue(fnPerson_, "anna");
    // A filter on a column that the load computes does not exclude rows. If it did, 99 would leave
    // none.
    recorder->Filters()->AddValue(fnWork_Time_, "99"); // what the load computes passes
    recorder->LoadRecords(7);
    EXPECT_EQ(LoadedTimeIDs(), (QList<int>{1, 4}));
    EXPECT_EQ(recorder->Person, "ANNA");
    // The filtered total covers ANNA's 2 + 0.5 hours, while the full total still includes BERT's
    // hour.
    EXPECT_NEAR(recorder->FilteredWorked, 2.5 / 24, Millisecond);
    EXPECT_NEAR(recorder->TotalWorked, 3.5 / 24, Millisecond);
    EXPECT_FALSE(recorder->Filters()->GetItem(1)->Preset);

    recorder->Filters()->Clear();
    // A request without rows must also reset the values left by the previous load, and Person is
    // then empty, not an asterisk.
    recorder->LoadRecords(9);
    EXPECT_EQ(recorder->Count(), 0);
    EXPECT_EQ(recorder->TotalWorked, 0);
    EXPECT_EQ(recorder->Person, "");
    EXPECT_EQ(recorder->LatestStart, 0);
}

TEST_F(TimeRecordsTest, SaveAndDelete)
{
    Add(7, "ANNA", 40000.5, 2, "first");
    recorder->LoadRecords(7);
    TZorvTimeRecord* record = recorder->GetRecord(0);
    record->Description = "changed";
    record->SetDuration(1.0 / 24);
    {
        // Moves the clock for the save only, so the new Updated value can be told from the 45000.5
        // set when the record was added.
        vesktest::FixedNowScope later(45001);
        recorder->SaveRecord(record);
    }
    recorder->LoadRecords(7);
    EXPECT_EQ(recorder->GetRecord(0)->Description, "changed");
    EXPECT_NEAR(recorder->GetRecord(0)->Worked, 1.0 / 24, Millisecond);
    EXPECT_EQ(recorder->GetRecord(0)->Updated, 45001);

    TZorvTimeRecord copy(nullptr, recorder.get());
    // Takes the identifying values along, which keeps the copy usable for the save attempt after
    // the row and the loaded list are gone.
    copy.CopyFrom(*recorder->GetRecord(0));
    recorder->DeleteTimeRecord(7, 1);
    recorder->DeleteTimeRecord(7, 1); // already gone: only traced
    recorder->LoadRecords(7);
    EXPECT_EQ(recorder->Count(), 0);
    try {
        // A try block, not EXPECT_THROW, because the message is compared too. The line after it is
        // reached only if nothing was raised.
        recorder->SaveRecord(&copy);
        ADD_FAILURE() << "saved a deleted record";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot save time record, Record Does not exist: ID=7, TimerID=1");
    }
    // Every BeforeChange has its AfterChange, including the delete that found nothing and the save
    // that failed.
    EXPECT_EQ(before, after);
    EXPECT_FALSE(recorder->TimeTable()->Active());
}

TEST_F(TimeRecordsTest, WorkedTimeColumnOfTheTable)
{
    Add(7, "ANNA", 40000.5, 26.5);
    TFilterTable* table = recorder->TimeTable();
    table->Open();
    // Hours run past 24 and do not turn into a day: 26.5 hours is 26:30.
    EXPECT_EQ(table->FieldByName(fnTime_)->DisplayText(), "26:30");
    EXPECT_EQ(table->FieldByName(fnTime_)->DisplayLabel(), "Time Worked");
    EXPECT_EQ(table->FieldByName(fnStart_Time_)->DisplayLabel(), "Start Time");
}

TEST(TimeRecordsTable, CreatedWhenMissingAndAFailureIsRaised)
{
    // A bare directory without the server's tables, so the recorder's constructor has to create
    // this one. A separate TTable then confirms the result.
    const QString dir = vesktest::newTempDir("timetable");
    BuildSchemaNames();
    {
        TZorvTimeRecorder recorder(nullptr, QString(), dir, tnLogTime);
        TTable t;
        t.SetDatabaseName(dir);
        t.SetTableName(tnLogTime);
        t.Open();
        EXPECT_EQ(t.FieldCount(), 7);
        t.UpdateIndexDefs();
        QStringList names;
        t.GetIndexNames(names);
        EXPECT_TRUE(names.contains(ixDATE_IDX, Qt::CaseInsensitive)) << names.join(",").toStdString();
    }
    // A name the database already uses for an index: the table cannot be made.
    const QString other = vesktest::newTempDir("timetable");
    TTable items;
    items.SetDatabaseName(other);
    items.SetTableName("Items");
    items.FieldDefs().Add("A_", ftInteger);
    items.CreateTable();
    items.Database()->Execute("CREATE INDEX Hours ON Items (A_)");
    EXPECT_THROW(TZorvTimeRecorder(nullptr, QString(), other, "Hours"), Exception);
}

TEST(TimeRecord, ValuesAndTexts)
{
    vesktest::USFormatScope format;
    TZorvTimeRecord record(nullptr, nullptr);
    record.ID = 7;
    record.TimeID = 3;
    record.Person = "ANNA";
    record.Start = 40000.5;
    record.SetDuration(1.5 / 24);
    EXPECT_DOUBLE_EQ(record.End, 40000.5 + 1.5 / 24);
    EXPECT_TRUE(record.IsValid());
    record.End = 40000.25;
    // An end before the start counts as zero time, never as a negative amount, and makes the
    // record invalid.
    EXPECT_EQ(ElapsedTime(record.End, record.Start), 0);
    EXPECT_FALSE(record.IsValid());
    record.End = 40000.75;
    // A name of blanks counts as missing. Each of these checks breaks one value and restores it
    // before the next.
    record.Person = "  ";
    EXPECT_FALSE(record.IsValid());
    record.Person = "ANNA";
    record.ID = 0;
    EXPECT_FALSE(record.IsValid());
    record.ID = 7;

    // Set apart from Start and End, which shows that the text for the worked time comes from this
    // field.
    record.Worked = 26.5 / 24;
    EXPECT_EQ(GetTimeRecordFieldText(&record, fnTime_ID_), "3");
    // Day 40000 is 2009-07-06 and .5 is noon.
    EXPECT_EQ(GetTimeRecordFieldText(&record, fnStart_Time_), "7/6/2009 12:00 PM");
    EXPECT_EQ(GetTimeRecordFieldText(&record, fnTime_), "26:30");
    EXPECT_EQ(GetTimeRecordFieldText(&record, fnWork_Date), "7/6/2009");
    EXPECT_EQ(GetTimeRecordFieldText(&record, "Other_"), "");

    struct Case
    {
        int hour, minute;
        bool afternoon, keepTwelve;
        // Twelve in the morning is hour 0 unless keepTwelve is set; twelve in the afternoon stays
        // 12, and other afternoon hours gain 12. Hours above 23 carry over: 25 gives one day plus
        // 1:00.
        TDateTime expected;
    } cases[] = {
        {12, 30, false, false, EncodeTime(0, 30, 0, 0)},
        {12, 30, false, true, EncodeTime(12, 30, 0, 0)},
        {1, 0, true, false, EncodeTime(13, 0, 0, 0)},
        {12, 15, true, false, EncodeTime(12, 15, 0, 0)},
        {25, 0, false, false, 1 + EncodeTime(1, 0, 0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(EncodeTime12Hour(c.hour, c.minute, c.afternoon, c.keepTwelve), c.expected) << c.hour;
}

} // namespace
