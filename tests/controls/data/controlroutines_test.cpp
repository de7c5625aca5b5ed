// Control, field and dataset routines: the field of a data control, read-only switching
// with colours, field bits, and counting records (the value bound as a parameter).
#include "controls/data/controlroutines.h"
#include "controls/data/fielddatalink.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "data/schema/tablecreate.h"
#include "data/shared/lookupcache.h"
#include "data/shell/appglobals.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/query.h"
#include "platform/db/table.h"
#include "lookuprows.h"
#include "testenv.h"
#include "valuescope.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A line edit that carries its own field link, so the routines can be tried through
// TDataAwareControl without a real data control. A plain QLineEdit lacks that interface, which is
// the difference the first test relies on.
class TestDBEdit : public QLineEdit, public TDataAwareControl
{
public:
    using QLineEdit::QLineEdit;
    TFieldDataLink link;
    // The interface method is const but hands out a pointer that callers may write through, hence
    // the cast. The link is a member, so the pointer is good only as long as the control.
    TFieldDataLink* DataLink() const override { return const_cast<TFieldDataLink*>(&link); }
    bool IsReadOnly() const override { return isReadOnly(); }
    // The widget and the link hold separate read-only states and must be switched together;
    // IsReadOnly looks at the widget alone and would not notice a link left behind.
    void SetReadOnly(bool value) override
    {
        setReadOnly(value);
        link.SetReadOnly(value);
    }
};

struct RoutinesFixture : ::testing::Test
{
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TTable> table;
    void SetUp() override
    {
        // The counter is static because each test gets a new fixture object. It yields ROUT1,
        // ROUT2 and so on, so no two tests share a database name.
        static int counter = 0;
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("ROUT%1").arg(++counter));
        db->SetDirectory(vesktest::newTempDir(QStringLiteral("routines")));
        db->Open();
        table = std::make_unique<TTable>();
        table->SetDatabaseName(db->DatabaseName());
        table->SetTableName(QStringLiteral("Items"));
        table->FieldDefs().Add(QStringLiteral("_ID"), ftInteger, 0, true);
        table->FieldDefs().Add(QStringLiteral("Status"), ftString, 20);
        table->FieldDefs().Add(QStringLiteral("Flags"), ftInteger);
        table->IndexDefs().Add(QString(), QStringLiteral("_ID"), ixPrimary | ixUnique);
        table->CreateTable();
        // The rows are put in before the table is opened. The counts expected below depend on
        // them: three rows in all, two of them 'Open'.
        db->Execute(QStringLiteral("INSERT INTO Items VALUES (1, 'Open', 5), (2, 'Closed', 0), (3, 'Open', 0)"), {});
        table->Open();
    }
    void TearDown() override
    {
        // The table refers to the database by name, so it goes first.
        table.reset();
        db.reset();
    }
};

} // namespace

TEST_F(RoutinesFixture, FieldOfADataControl)
{
    TDataSource source;
    source.SetDataSet(table.get());
    TestDBEdit edit;
    edit.link.SetDataSource(&source);
    edit.link.SetFieldName(QStringLiteral("Status"));
    // This compares pointers: the routine must return the data set's own field object, not an
    // equal copy.
    EXPECT_EQ(GetControlField(&edit), table->FieldByName(QStringLiteral("Status")));
    QLabel label;
    // The buddy is a data control with a field, yet the label must still give null: the routine
    // does not follow the buddy.
    label.setBuddy(&edit);
    EXPECT_EQ(GetControlField(&label), nullptr);
    QLineEdit plain;
    EXPECT_EQ(GetControlField(&plain), nullptr);
    // The link is detached while both the source and the edit still exist.
    edit.link.SetDataSource(nullptr);
}

TEST_F(RoutinesFixture, EditableAndReadOnlyControls)
{
    QLineEdit edit;
    SetControlEditable(&edit, false);
    EXPECT_TRUE(edit.isReadOnly());
    EXPECT_TRUE(IsControlReadOnly(&edit));
    // The expected colour goes through QColor and back, so a system colour is compared as the
    // resolved value and not as its constant.
    EXPECT_EQ(WidgetColor(&edit), QColorToColor(ColorToQColor(clBtnFace)));
    SetControlEditable(&edit, true);
    EXPECT_FALSE(edit.isReadOnly());
    EXPECT_EQ(WidgetColor(&edit), QColorToColor(ColorToQColor(clWindow)));

    QCheckBox check;
    // A QCheckBox has no read-only state in Qt, so disabling it takes that place, and
    // IsControlReadOnly has to understand it that way too.
    SetControlReadOnly(&check, true);
    EXPECT_FALSE(check.isEnabled());
    EXPECT_TRUE(IsControlReadOnly(&check));

    TestDBEdit data;
    SetControlReadOnly(&data, true);
    EXPECT_TRUE(data.isReadOnly());
    // The link must follow as well, which shows that the call went through the control's own
    // SetReadOnly and not just the Qt property.
    EXPECT_TRUE(data.link.ReadOnly());

    QPlainTextEdit memo;
    // With this dynamic property set, SetControlColor must leave the colour alone. It is set
    // before the colour is noted, so both readings are taken under the same condition.
    memo.setProperty("ParentColor", true);
    const TColor before = WidgetColor(&memo);
    SetControlColor(&memo, clRed);
    EXPECT_EQ(WidgetColor(&memo), before);
    QLabel label;
    SetControlColor(&label, clRed);
    EXPECT_FALSE(label.autoFillBackground());
}

TEST_F(RoutinesFixture, CountingRecordsBindsTheValue)
{
    // On a table, empty names and an empty value count all the rows.
    EXPECT_EQ(CountDataSetRecords(table.get(), QString(), QString(), QString()), 3);
    TQuery query;
    query.SetDatabaseName(db->DatabaseName());
    // Without a value the query is left alone.
    query.SetSQLText(QStringLiteral("select * from Items"));
    EXPECT_EQ(CountDataSetRecords(&query, QStringLiteral("Items"), QStringLiteral("Status"), QString()), 0);
    EXPECT_EQ(query.SQL().join(QLatin1Char(' ')), QStringLiteral("select * from Items"));
    // Rows 1 and 3 hold 'Open', so the answer is 2.
    EXPECT_EQ(CountDataSetRecords(&query, QStringLiteral("Items"), QStringLiteral("Status"), QStringLiteral("Open")), 2);
    // A value with quotes is data, not SQL.
    EXPECT_EQ(CountDataSetRecords(&query, QStringLiteral("Items"), QStringLiteral("Status"),
                                  QStringLiteral("x' or '1'='1")), 0);
    QObject other;
    // A null data set gives 0 even when a value is passed.
    EXPECT_EQ(CountDataSetRecords(nullptr, QString(), QString(), QStringLiteral("1")), 0);
}

TEST(ControlRoutines, ActiveRangeOfOwnAndSharedLookupTables)
{
    const QString databaseDir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("server")));
    // The global database name has to point at the new directory, the same one the rows are
    // written to and the tables are opened from.
    vesktest::ValueScope<QString> dataName(DataDatabaseName, databaseDir);
    // The last argument marks a row as inactive. With Alpha and Beta at 0 and Old at 1, the active
    // range holds two rows and the inactive range one.
    AddLookupRow(databaseDir, tnProject, {QStringLiteral("Alpha")}, 0);
    AddLookupRow(databaseDir, tnProject, {QStringLiteral("Beta")}, 0);
    AddLookupRow(databaseDir, tnProject, {QStringLiteral("Old")}, 1);
    // This table is shared by several lookups, and its first column tells whose row it is. Both
    // rows are active, so only that key can separate Blue from Red.
    AddLookupRow(databaseDir, tnLookups, {QStringLiteral("table2"), QStringLiteral("Blue")}, 0);
    AddLookupRow(databaseDir, tnLookups, {QStringLiteral("table3"), QStringLiteral("Red")}, 0);

    TTable projects;
    projects.SetDatabaseName(databaseDir);
    projects.SetTableName(tnProject);
    projects.Open();
    // A table of its own needs no cache entry, hence the null; the range then rests on the
    // inactive flag alone.
    SetActiveRange(&projects, nullptr, 0);
    EXPECT_TRUE(UsesInactiveKeyIndex(&projects));
    EXPECT_EQ(projects.RecordCount(), 2);
    // The new range replaces the earlier one on the open table; were they combined, no row would
    // be left.
    SetActiveRange(&projects, nullptr, 1);
    EXPECT_EQ(projects.RecordCount(), 1);
    EXPECT_EQ(projects.Fields(0)->AsString(), QStringLiteral("Old"));

    TZorvLookupCache cache;
    TTable lookups;
    lookups.SetDatabaseName(databaseDir);
    lookups.SetTableName(tnLookups);
    lookups.Open();
    // The cache entry supplies the key "table2", so the range takes in both key and flag and
    // leaves one of the two active rows.
    SetActiveRange(&lookups, cache.GetTableCache(QStringLiteral("table2")), 0);
    EXPECT_EQ(lookups.RecordCount(), 1);
    // Field 0 holds the lookup's key here, so the name is in field 1, unlike in the project table
    // above.
    EXPECT_EQ(lookups.Fields(1)->AsString(), QStringLiteral("Blue"));

    // Every field gets its caption as display label.
    EXPECT_TRUE(SetDisplayLabels(&lookups));
    for (int i = 0; i < lookups.FieldCount(); ++i)
        EXPECT_EQ(lookups.Fields(i)->DisplayLabel(), GetFieldCaption(lookups.Fields(i)));
}
