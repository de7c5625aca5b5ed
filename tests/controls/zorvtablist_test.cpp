// The tab list and its settings text: reading, rewriting over older text, positions,
// default names, selection, column modes, and saving into a memo row.
#include "controls/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/db/database.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {
QString ServerDb()
{
    // The static makes the server directory once per run, so both tests work on the same database
    // and the second call returns the stored path.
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
    // A text without the tab section and one with a count of 0 both report false, so the caller
    // can tell that no tabs were read.
    EXPECT_FALSE(list.LoadFromIniMemo(&memo));
    memo.Lines = QStringList{QStringLiteral("[Tabs]"), QStringLiteral("Count=0")};
    EXPECT_FALSE(list.LoadFromIniMemo(&memo));

    for (int i = 0; i < 5; ++i)
        list.AddTab(QStringLiteral("T%1").arg(i), -1)->SetTableName(tnLog);
    list.SaveToIniMemo(&memo);
    // Sections count from 1, so the fifth tab writes Tab5:Table. It must exist now, or its absence
    // after the second save would prove nothing.
    EXPECT_EQ(memo.FindSection(QStringLiteral("Tab5:Table")) >= 0, true);
    // The higher index goes first, because removing tab 3 first would move the last tab down to
    // index 3.
    list.DeleteTab(4);
    list.DeleteTab(3);
    list.SaveToIniMemo(&memo);
    EXPECT_LT(memo.FindSection(QStringLiteral("Tab4:Table")), 0);
    EXPECT_LT(memo.FindSection(QStringLiteral("Tab5:Table")), 0);
    // Key names count from 1 but positions from 0, so Tab3 has position 2.
    EXPECT_EQ(memo.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("Tab3.Position"), -1), 2);
    EXPECT_EQ(memo.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("Count"), -1), 3);

    // Index 7 is past the three remaining tabs, and the selection stays at 0.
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
    // The row was inserted by SQL behind the open table, which has to read again before FindKey
    // can find it.
    log.Refresh();
    ASSERT_TRUE(log.FindKey({900}));
    TIniMemo memo;
    memo.MemoField = log.FieldByName(fnDescription_);
    TZorvTabList list;
    list.Databasename = ServerDb();
    list.AddTab(QStringLiteral("Mine"), -1)->SetTableName(tnLog);
    // The save has to start the edit and post it by itself, then leave the table browsing as
    // before.
    ASSERT_EQ(log.State(), dsBrowse);
    list.SaveToIniMemo(&memo);
    EXPECT_EQ(log.State(), dsBrowse);
    // A second table reads the row from the database, so text left only in the first table's edit
    // buffer would not pass.
    TTable again;
    again.SetDatabaseName(ServerDb());
    again.SetTableName(tnLog);
    again.Open();
    ASSERT_TRUE(again.FindKey({900}));
    EXPECT_TRUE(again.FieldByName(fnDescription_)->AsString().contains(QStringLiteral("Tab1=Mine")));
}
