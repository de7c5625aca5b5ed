// The tab list and its settings text: reading, rewriting over older text, positions,
// default names, selection, column modes, and saving into a memo row.
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {
QString ServerDb()
{
    static QString db = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("tabs")) + QStringLiteral("/s"));
    return db;
}
} // namespace

TEST(ZorvTabList, SettingsTextRoundTrip)
{
    TZorvTabList list;
    list.Databasename = ServerDb();
    TIniMemo memo;
    memo.TextOnly = true;
    EXPECT_FALSE(list.LoadFromIniMemo(&memo));
    memo.Lines = QStringList{QStringLiteral("[Tabs]"), QStringLiteral("Count=0")};
    EXPECT_FALSE(list.LoadFromIniMemo(&memo));

    for (int i = 0; i < 5; ++i)
        list.AddTab(QStringLiteral("T%1").arg(i), -1)->SetTableName(tnLog);
    list.SaveToIniMemo(&memo);
    EXPECT_EQ(memo.FindSection(QStringLiteral("Tab5:Table")) >= 0, true);
    list.DeleteTab(4);
    list.DeleteTab(3);
    list.SaveToIniMemo(&memo);
    EXPECT_LT(memo.FindSection(QStringLiteral("Tab4:Table")), 0);
    EXPECT_LT(memo.FindSection(QStringLiteral("Tab5:Table")), 0);
    EXPECT_EQ(memo.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("Tab3.Position"), -1), 2);
    EXPECT_EQ(memo.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("Count"), -1), 3);

    // Reading back ignores the positions and keeps the key order; a missing name key
    // gives the tab its key as name.
    memo.WriteString(QStringLiteral("Tabs"), QStringLiteral("Tab1.Position"), QStringLiteral("2"));
    TIniMemo text;
    text.TextOnly = true;
    for (const QString& line : memo.Lines)
        if (!line.startsWith(QStringLiteral("Tab2=")))
            text.Lines << line;
    TZorvTabList back;
    back.Databasename = ServerDb();
    ASSERT_TRUE(back.LoadFromIniMemo(&text));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.TabName(0), QStringLiteral("T0"));
    EXPECT_EQ(back.TabName(1), QStringLiteral("Tab2"));
    EXPECT_EQ(back.TabName(2), QStringLiteral("T2"));
    EXPECT_EQ(back.GetTable(2)->TableName(), tnLog);

    list.SelectTab(7);
    EXPECT_EQ(list.CurrentIndex(), 0);
    TZorvTabList& other = list;
    other.SetPerTabColumns(true);
    other.SetPerTabColumns(false);
    for (int i = 0; i < other.Count(); ++i)
        EXPECT_TRUE(other.GetTable(i)->FieldList.isEmpty());
}

TEST(ZorvTabList, SavingIntoAMemoRowNotBeingEditedStoresTheText)
{
    TTable log;
    log.SetDatabaseName(ServerDb());
    log.SetTableName(tnLog);
    log.Open();
    log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (900)").arg(tnLog, fn_ID));
    log.Refresh();
    ASSERT_TRUE(log.FindKey({900}));
    TIniMemo memo;
    memo.MemoField = log.FieldByName(fnDescription_);
    TZorvTabList list;
    list.Databasename = ServerDb();
    list.AddTab(QStringLiteral("Mine"), -1)->SetTableName(tnLog);
    ASSERT_EQ(log.State(), dsBrowse);
    list.SaveToIniMemo(&memo);
    EXPECT_EQ(log.State(), dsBrowse);
    TTable again;
    again.SetDatabaseName(ServerDb());
    again.SetTableName(tnLog);
    again.Open();
    ASSERT_TRUE(again.FindKey({900}));
    EXPECT_TRUE(again.FieldByName(fnDescription_)->AsString().contains(QStringLiteral("Tab1=Mine")));

    TIniMemo stored;
    stored.MemoField = again.FieldByName(fnDescription_);
    TZorvTabList back;
    back.Databasename = ServerDb();
    ASSERT_TRUE(back.LoadFromIniMemo(&stored));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.TabName(0), QStringLiteral("Mine"));
}

// A tab whose table was never chosen is saved without a table name; reading the text
// back keeps it as such instead of failing the whole load, and selecting it works.
TEST(ZorvTabList, TabWithoutTableReadsBack)
{
    TZorvTabList list;
    list.Databasename = ServerDb();
    list.SetDefaultColumns({fn_ID, fnDescription_});
    list.AddTab(QStringLiteral("Log"), -1)->SetTableName(tnLog);
    list.AddTab(QStringLiteral("Empty"), -1);
    list.SetPerTabColumns(true);
    TIniMemo memo;
    memo.TextOnly = true;
    list.SaveToIniMemo(&memo);
    TZorvTabList back;
    back.Databasename = ServerDb();
    ASSERT_TRUE(back.LoadFromIniMemo(&memo));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.GetTable(0)->TableName(), tnLog);
    EXPECT_EQ(back.GetTable(0)->FieldList, (QStringList{fn_ID, fnDescription_}));
    EXPECT_TRUE(back.GetTable(1)->TableName().isEmpty());
    back.SelectTab(1);
    EXPECT_EQ(back.GetCurrentTable(), back.GetTable(1));
    back.SelectTab(0);
    EXPECT_TRUE(back.GetTable(0)->FieldByName(fn_ID)->Visible());

    // A view whose table is gone still fails the load with the table's own error;
    // the tabs read before stay.
    TIniMemo broken;
    broken.TextOnly = true;
    broken.Lines = memo.Lines;
    broken.WriteString(QStringLiteral("Tab2:Table"), QStringLiteral("TableName"), QStringLiteral("NoSuchTable"));
    try {
        back.LoadFromIniMemo(&broken);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Unable to read table information: ")));
    }
    EXPECT_EQ(back.Count(), 2);
}
