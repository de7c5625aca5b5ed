// The table rebuild on a real local table with rows, memos and blobs.
#include "data/schema/tablerebuild.h"

#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/fielddefs.h"
#include "platform/db/table.h"
#include "platform/ui/dialogseam.h"
#include "testenv.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

namespace {

// Rebuilds a small local table in several ways and checks both the result and what is left behind
// when a rebuild is refused. SetUp stores three rows; TTableRebuilder copies them into a new table
// under an X name, keeps the old one under an O name during the swap, and removes both names at
// the end. Callbacks set on the rebuilder change fields and indexes on the way. Questions to the
// user go through TDialogSeam, which is shared, so answers must be queued before Rebuild is
// called.
const QByteArray photo("\x89PNG\x00\x01\x02\xff", 8);
// Far longer than the size 10 given to Notes_, so a copy that stopped at the field size would
// show.
const QString longMemo = QString(40000, 'm');

class RebuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TDialogSeam::Reset();
        // A new directory for each test, also used as the database name, keeps leftover X and O
        // tables from reaching another test.
        dir = vesktest::newTempDir("rebuild");
        TTable table;
        table.SetDatabaseName(dir);
        table.SetTableName("People");
        table.FieldDefs().Add("Person_", ftString, 40);
        table.FieldDefs().Add("Old_Name_", ftString, 20);
        table.FieldDefs().Add("Notes_", ftMemo, 10);
        table.FieldDefs().Add("Photo_", ftBlob);
        table.FieldDefs().Add("Flag_", ftSmallint);
        table.IndexDefs().Add("", "Person_", ixPrimary | ixUnique);
        table.IndexDefs().Add("NAME_IDX", "Old_Name_", 0);
        table.CreateTable();
        table.Open();
        AddRow(table, "ANN", "Ann", longMemo, photo, 1);
        // Ann and Bob share flag 1. The test with a unique index on Flag_ depends on that clash.
        AddRow(table, "BOB", "Bob", QString(), QByteArray(), 1);
        AddRow(table, "CY", "Cy", "short\r\nnote", QByteArray(), 0);
        table.Close();
        people.SetDatabaseName(dir);
        people.SetTableName("People");
    }
    void TearDown() override
    {
        people.Close();
        // Has to come before the Reset, which would clear the queue. An answer still waiting means
        // that a question the test expected was not asked.
        EXPECT_EQ(TDialogSeam::PendingMessageAnswers(), 0);
        TDialogSeam::Reset();
    }

    // Null notes or an empty blob are not assigned at all, so the row holds real nulls. An empty
    // text that is not null would still be written.
    static void AddRow(TTable& table, const QString& person, const QString& name,
                       const QString& notes, const QByteArray& blob, int flag)
    {
        table.Append();
        table.FieldByName("Person_")->SetAsString(person);
        table.FieldByName("Old_Name_")->SetAsString(name);
        if (!notes.isNull())
            table.FieldByName("Notes_")->SetAsString(notes);
        if (!blob.isEmpty())
            table.FieldByName("Photo_")->SetAsBytes(blob);
        table.FieldByName("Flag_")->SetAsInteger(flag);
        table.Post();
    }

    bool Exists(const QString& name)
    {
        TTable probe;
        probe.SetDatabaseName(dir);
        probe.SetTableName(name);
        return probe.Exists();
    }

    // Counts through a handle of its own, so the result is what is stored under the name People,
    // whether or not the people member is open.
    int RowCount()
    {
        TTable probe;
        probe.SetDatabaseName(dir);
        probe.SetTableName("People");
        probe.Open();
        return probe.RecordCount();
    }

    // Renames Old_Name_ to New_Name_ (wider) and adds Added_ behind Flag_.
    void Reshape(TTableRebuilder& rebuilder)
    {
        // Called for each source field. Returning with def untouched leaves the field to the
        // normal copying of definitions; setting def puts another field in its place. The lambda
        // refers to the rebuilder that stores it, so it must not be used with a different one.
        rebuilder.CreateField = [&rebuilder](TFieldDef*& def, TFieldDef* src, TDataSet*,
                                             TDataSet* dest, int& fno) {
            if (src->Name != "Old_Name_")
                return;
            def = dest->FieldDefs().Add("New_Name_", ftString, 40);
            // The old=new pair tells the row copy where the values of Old_Name_ go. Without it the
            // new column has no source of the same name.
            rebuilder.FieldNameMap << "Old_Name_=New_Name_";
            ++fno;
        };
        // Added_ is appended once Flag_ is in place, so it lands directly behind it, and fno is
        // moved on for the additional field.
        rebuilder.AfterCreateField = [](TTable* table, TFieldDef* def, int& fno) {
            if (def->Name == "Flag_") {
                table->FieldDefs().Add("Added_", ftSmallint);
                ++fno;
            }
        };
        // The index list taken from the old table still names Old_Name_, which the new table does
        // not have, so it is cleared and built again with New_Name_.
        rebuilder.BeforeCreateTable = [](TDataSet*, TDataSet* dest) {
            auto* table = static_cast<TTable*>(dest);
            table->IndexDefs().Clear();
            table->IndexDefs().Add("", "Person_", ixPrimary | ixUnique);
            table->IndexDefs().Add("NAME_IDX", "New_Name_", 0);
        };
    }

    QString dir;
    TTable people;
};

TEST(RebuildNames, TemporaryAndKeyNames)
{
    // The extension is dropped, the prefix put in front and the result cut to eight characters:
    // "Contexts" with X would have nine and becomes "XContext".
    EXPECT_EQ(RebuildTableName("PEOPLE.DB", "X"), "XPEOPLE");
    EXPECT_EQ(RebuildTableName("PEOPLE.DB", "O"), "OPEOPLE");
    EXPECT_EQ(RebuildTableName("Contexts", "X"), "XContext");
    EXPECT_EQ(RebuildTableName("KnowBase.db", "O"), "OKnowBas");

    TTableRebuilder rebuilder;
    TTable table;
    table.SetTableName("People");
    EXPECT_EQ(rebuilder.NextPrimaryKeyName(&table), ""); // local database
    IsSQL = true;
    // Without any index the number is already 1, since 0 is what a newly created table uses.
    EXPECT_EQ(rebuilder.NextPrimaryKeyName(&table), "IDX_1_PEOPLE");
    table.IndexDefs().Add("IDX_0_PEOPLE", "Person_", ixPrimary | ixUnique);
    EXPECT_EQ(rebuilder.NextPrimaryKeyName(&table), "IDX_1_PEOPLE");
    // The next name is one above the number in use, so 1 leads to 2.
    table.IndexDefs()[0]->Name = "IDX_1_PEOPLE";
    EXPECT_EQ(rebuilder.NextPrimaryKeyName(&table), "IDX_2_PEOPLE");
    // A part that is not a number counts as 0, which gives 1 again.
    table.IndexDefs()[0]->Name = "IDX_X_PEOPLE";
    EXPECT_EQ(rebuilder.NextPrimaryKeyName(&table), "IDX_1_PEOPLE");
    // The flag is global, and the tests below work on local tables.
    IsSQL = false;
}

TEST_F(RebuildTest, CopiesRowsMemosAndBlobsIntoTheNewStructure)
{
    // Opened on purpose: the rebuild has to close the table for the swap and open it again
    // afterwards.
    people.Open();
    TTableRebuilder rebuilder;
    QProgressBar progress;
    QLabel status;
    rebuilder.ProgressBar = &progress;
    rebuilder.StatusLabel = &status;
    rebuilder.RebuildTable = &people;
    Reshape(rebuilder);
    // Field names are compared without regard to case.
    EXPECT_TRUE(rebuilder.HasField("old_name_"));

    ASSERT_TRUE(rebuilder.Rebuild());
    EXPECT_EQ(rebuilder.CopiedRecords, 3);
    EXPECT_EQ(rebuilder.SkippedRecords, 0);
    EXPECT_EQ(rebuilder.LostValues, 0);
    EXPECT_EQ(status.text(), "Upgrade Complete");
    EXPECT_EQ(progress.maximum(), 3);
    EXPECT_EQ(progress.value(), 3);
    EXPECT_TRUE(TDialogSeam::ShownMessages().isEmpty());
    EXPECT_FALSE(Exists("XPEOPLE"));
    EXPECT_FALSE(Exists("OPEOPLE"));

    // The table was open before, so it is open again, in its new structure.
    ASSERT_TRUE(people.Active());
    EXPECT_EQ(people.FindField("Old_Name_"), nullptr);
    ASSERT_NE(people.FindField("New_Name_"), nullptr);
    EXPECT_EQ(people.FieldByName("New_Name_")->Size(), 40);
    // New_Name_ took the place of Old_Name_ at position 1, so Flag_ keeps position 4 and Added_
    // follows at 5.
    EXPECT_EQ(people.FieldDefs()[4]->Name, "Flag_");
    EXPECT_EQ(people.FieldDefs()[5]->Name, "Added_");
    // Sets the order by person, so that the checks below meet ANN, BOB and CY in turn.
    people.SetIndexFieldNames("Person_");
    people.First();
    EXPECT_EQ(people.FieldByName("Person_")->AsString(), "ANN");
    EXPECT_EQ(people.FieldByName("New_Name_")->AsString(), "Ann");
    EXPECT_EQ(people.FieldByName("Notes_")->AsString(), longMemo);
    // The bytes include a zero, so this also shows that the copy does not stop there.
    EXPECT_EQ(people.FieldByName("Photo_")->AsBytes(), photo);
    // No old column feeds Added_. It must hold 0 and not null.
    EXPECT_EQ(people.FieldByName("Added_")->AsInteger(), 0);
    EXPECT_FALSE(people.FieldByName("Added_")->IsNull());
    people.Next();
    EXPECT_EQ(people.FieldByName("Person_")->AsString(), "BOB");
    EXPECT_TRUE(people.FieldByName("Notes_")->IsNull());
    EXPECT_TRUE(people.FieldByName("Photo_")->IsNull());
    people.Next();
    EXPECT_EQ(people.FieldByName("Notes_")->AsString(), "short\r\nnote");
    people.IndexDefs().Update();
    EXPECT_NE(people.IndexDefs().Find("NAME_IDX"), nullptr);
}

TEST_F(RebuildTest, LeftoverCopiesAreDeletedOnlyWhenTheUserAgrees)
{
    TTable leftover;
    leftover.SetDatabaseName(dir);
    leftover.SetTableName("XPEOPLE");
    leftover.FieldDefs().Add("Keep_", ftString, 10);
    leftover.CreateTable();

    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &people;
    TDialogSeam::QueueMessageAnswer(mrNo);
    // Refusing to delete the leftover ends the rebuild with an exception, and both the leftover
    // and the three rows stay.
    EXPECT_THROW(rebuilder.Rebuild(), Exception);
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.contains("XPEOPLE", Qt::CaseInsensitive));
    EXPECT_TRUE(Exists("XPEOPLE"));
    EXPECT_EQ(RowCount(), 3);
    EXPECT_FALSE(people.Active()); // it was closed before

    // An old copy left from an earlier run: refused, the old table stays as it was and
    // this run's own new table is cleared away.
    leftover.SetTableName("OPEOPLE");
    leftover.CreateTable();
    // Forgets the first question before the answers for the second run are queued. They are used
    // in order: XPEOPLE is asked about first, OPEOPLE later, at the swap.
    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes); // delete XPEOPLE
    TDialogSeam::QueueMessageAnswer(mrNo);  // keep OPEOPLE
    EXPECT_THROW(rebuilder.Rebuild(), Exception);
    EXPECT_FALSE(Exists("XPEOPLE"));
    EXPECT_TRUE(Exists("OPEOPLE"));
    EXPECT_EQ(RowCount(), 3);
    // Finding the old column again shows that the original structure is still in place.
    people.Open();
    EXPECT_NE(people.FindField("Old_Name_"), nullptr);
    people.Close();

    TDialogSeam::Reset();
    // One answer is enough, as XPEOPLE is already gone; TearDown would report a spare one.
    TDialogSeam::QueueMessageAnswer(mrYes); // delete OPEOPLE
    EXPECT_TRUE(rebuilder.Rebuild());
    EXPECT_FALSE(Exists("OPEOPLE"));
    EXPECT_EQ(RowCount(), 3);
}

TEST_F(RebuildTest, RowsThatCannotBeStoredAreSkippedOnlyWithConsentAndReported)
{
    // A unique index on the flag: the second row with flag 1 cannot be stored.
    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &people;
    // Adds to the indexes taken over from the old table, so the primary key on Person_ stays.
    rebuilder.BeforeCreateTable = [](TDataSet*, TDataSet* dest) {
        static_cast<TTable*>(dest)->IndexDefs().Add("FLAG_IDX", "Flag_", ixUnique);
    };

    TDialogSeam::QueueMessageAnswer(mrNo);
    EXPECT_ANY_THROW(rebuilder.Rebuild());
    ASSERT_EQ(TDialogSeam::ShownMessages().size(), 1);
    EXPECT_EQ(TDialogSeam::ShownMessages()[0].Caption, "Cannot Post Record");
    // The question names the table and the key value of the refused row, here BOB, because ANN
    // already holds flag 1.
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.startsWith("People: BOB\r\r"));
    EXPECT_TRUE(TDialogSeam::ShownMessages()[0].Text.endsWith(
        "\r\rDo you want to continue without this record?"));
    // Answering no removes the unfinished new table and leaves the original with its three rows.
    EXPECT_FALSE(Exists("XPEOPLE"));
    EXPECT_EQ(RowCount(), 3);

    TDialogSeam::Reset();
    TDialogSeam::QueueMessageAnswer(mrYes);
    EXPECT_TRUE(rebuilder.Rebuild());
    // With flags 1, 1 and 0, ANN and CY are stored and BOB is left out: two copied, one skipped.
    EXPECT_EQ(rebuilder.SkippedRecords, 1);
    EXPECT_EQ(rebuilder.CopiedRecords, 2);
    EXPECT_EQ(RowCount(), 2);
    const QList<TShownMessage> shown = TDialogSeam::ShownMessages();
    // First the question about BOB, then the closing report on the number of records left out.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].Caption, "Table Rebuild");
    EXPECT_TRUE(shown[1].Text.contains("1 record(s) left out"));
}

} // namespace

// A rebuild whose new table lacks a unique index of the old one fails before the swap:
// the table keeps its rows and its unique key, and nothing reports success. Indexes on
// fields the new structure drops, and plain indexes, are the structure's business.
TEST_F(RebuildTest, ALostUniqueIndexFailsTheRebuildAndKeepsTheTable)
{
    TTableRebuilder rebuilder;
    rebuilder.RebuildTable = &people;
    rebuilder.BeforeCreateTable = [](TDataSet*, TDataSet* dest) {
        auto* table = static_cast<TTable*>(dest);
        // Collects every index except the primary one and puts that list in place of the full one,
        // so NAME_IDX stays and the key on Person_ is lost.
        TIndexDefs kept;
        for (int i = 0; i < table->IndexDefs().Count(); ++i)
            if (!(table->IndexDefs()[i]->Options & ixPrimary))
                kept.Add(table->IndexDefs()[i]->Name, table->IndexDefs()[i]->Fields, table->IndexDefs()[i]->Options);
        table->IndexDefs().Assign(kept);
    };
    try {
        rebuilder.Rebuild();
        FAIL() << "the rebuild reported success without the unique key";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("unique index on Person_")) << e.what();
    }
    // The failure comes before the swap, so only the new table has to be removed.
    EXPECT_FALSE(Exists("XPEOPLE"));
    EXPECT_EQ(RowCount(), 3);
    TTable probe;
    probe.SetDatabaseName(dir);
    probe.SetTableName("People");
    // Reads the indexes from the stored table through a fresh handle, so the check does not rely
    // on definitions held by people.
    probe.IndexDefs().Update();
    ASSERT_GE(probe.IndexDefs().Count(), 1);
    EXPECT_TRUE(probe.IndexDefs()[0]->Options & ixPrimary);

    // Dropping the plain NAME_IDX, or the key's field with its index, is allowed.
    rebuilder.BeforeCreateTable = [](TDataSet*, TDataSet* dest) {
        auto* table = static_cast<TTable*>(dest);
        TIndexDefs kept;
        // The unique key is kept this time and only NAME_IDX is missing, which does not stop the
        // rebuild.
        kept.Add("", "Person_", ixPrimary | ixUnique);
        table->IndexDefs().Assign(kept);
    };
    EXPECT_TRUE(rebuilder.Rebuild());
    EXPECT_EQ(RowCount(), 3);
}
