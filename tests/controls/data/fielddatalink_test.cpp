// The field data link on a real SQLite table: what a data control hears, when it may edit,
// and when its value is written into the field.
#include "controls/data/fielddatalink.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/table.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <memory>

namespace {
// Checks the link between a data control and one table field by standing in for the control:
// OnDataChange copies the field's text into shown and counts the call, and OnUpdateData writes
// typed into the field. SetUp binds the link to Title of a closed two-row table, so each test
// opens the table itself. The tests then drive the table and the link in turn and read shown,
// changes and the table's state to see which handler ran.
struct LinkFixture : ::testing::Test
{
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
    TDataSource source;
    TFieldDataLink link;
    QString shown;
    int changes = 0;
    QString typed;

    void SetUp() override
    {
        // Static, so the number goes on rising across the tests of a run and each gets its own
        // database name: LINK1, LINK2 and so on.
        static int counter = 0;
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("LINK%1").arg(++counter));
        db->SetDirectory(vesktest::newTempDir(QStringLiteral("link")));
        db->Open();
        table = std::make_unique<TTable>();
        table->SetDatabaseName(db->DatabaseName());
        table->SetTableName(QStringLiteral("Items"));
        table->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table->FieldDefs().Add(QStringLiteral("Title"), ftString, 40);
        table->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table->CreateTable();
        db->Execute(QStringLiteral("INSERT INTO Items VALUES (1, 'First'), (2, 'Second')"), {});
        source.SetDataSet(table.get());
        link.OnDataChange = [&] {
            ++changes;
            // Also runs when the table closes; Field() is null then and shown becomes empty.
            shown = link.Field() ? link.Field()->AsString() : QString();
        };
        link.OnUpdateData = [&] { link.Field()->SetAsString(typed); };
        link.SetDataSource(&source);
        link.SetFieldName(QStringLiteral("Title"));
    }
    void TearDown() override
    {
        // Taken apart from the outside in: the source holds a bare pointer to the table, so it is
        // cleared before the table is deleted, and the table goes before its database.
        link.SetDataSource(nullptr);
        source.SetDataSet(nullptr);
        table.reset();
        db.reset();
    }
};
} // namespace

TEST_F(LinkFixture, FollowsOpenCloseAndNavigation)
{
    EXPECT_EQ(link.Field(), nullptr);
    table->Open();
    ASSERT_NE(link.Field(), nullptr);
    EXPECT_EQ(shown, QStringLiteral("First"));
    table->Next();
    EXPECT_EQ(shown, QStringLiteral("Second"));
    table->Close();
    EXPECT_EQ(link.Field(), nullptr);
    EXPECT_EQ(shown, QString());
}

TEST_F(LinkFixture, EditWritesOnlyAModifiedValue)
{
    table->Open();
    EXPECT_FALSE(link.Editing());
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(table->State(), dsEdit);
    // Posting without a change leaves the field alone.
    typed = QStringLiteral("ignored");
    table->Post();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("First"));

    link.Edit();
    typed = QStringLiteral("Changed");
    link.Modified();
    table->Post();
    EXPECT_EQ(table->FieldByName(QStringLiteral("Title"))->AsString(), QStringLiteral("Changed"));
    EXPECT_FALSE(link.IsModified());

    // Reset drops a pending change and shows the field again.
    link.Edit();
    link.Modified();
    // Emptied first, so the text found below can only have come from Reset calling OnDataChange.
    shown.clear();
    link.Reset();
    EXPECT_EQ(shown, QStringLiteral("Changed"));
    EXPECT_FALSE(link.IsModified());
    table->Cancel();
}

TEST_F(LinkFixture, ReadOnlyOrNoAutoEditNeverEdits)
{
    table->Open();
    link.SetReadOnly(true);
    EXPECT_FALSE(link.CanModify());
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(table->State(), dsBrowse);
    link.SetReadOnly(false);
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(table->State(), dsBrowse);
    // Another field changing does not disturb the control's value.
    source.SetAutoEdit(true);
    link.Edit();
    // Counted after Edit, so a notification caused by entering the edit state is not mistaken for
    // one caused by _ID.
    const int before = changes;
    table->FieldByName(QStringLiteral("_ID"))->SetAsInteger(9);
    EXPECT_EQ(changes, before);
    table->FieldByName(QStringLiteral("Title"))->SetAsString(QStringLiteral("Set by code"));
    EXPECT_EQ(shown, QStringLiteral("Set by code"));
    table->Cancel();
}
