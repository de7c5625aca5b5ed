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

#include <QElapsedTimer>
#include <QFile>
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

// A tab-settings file (".zvp") is shared and may be written by hand or damaged: its count
// is only text. The tabs are read as far as the file holds them, quickly, and never more
// than a set of tab settings can hold.
TEST(ZorvTabList, ClaimedCountsReadOnlyWhatTheFileHolds)
{
    const QString folder = vesktest::newTempDir(QStringLiteral("zvp"));
    struct Case
    {
        const char* name;
        QByteArray text;
        int tabs;
    };
    const Case cases[] = {
        {"a count of 2147483647 and one tab", "[Tabs]\r\nCount=2147483647\r\nTab1=Open\r\n", 1},
        {"a count of 20000 and no entries", "[Tabs]\r\nCount=20000\r\n", 0},
        {"a count of 3 with the second missing", "[Tabs]\r\nCount=3\r\nTab1=A\r\nTab3=C\r\n", 1},
        {"a negative count", "[Tabs]\r\nCount=-5\r\nTab1=A\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/t.zvp");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.text);
        f.close();
        TIniMemo memo(path);
        TZorvTabList list;
        list.Databasename = ServerDb();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(list.LoadFromIniMemo(&memo), c.tabs > 0);
        EXPECT_EQ(list.Count(), c.tabs);
        EXPECT_LT(clock.elapsed(), 2000);
        // Saving over such a text erases no more than it can read.
        list.SaveToIniMemo(&memo);
        EXPECT_EQ(memo.ReadInteger(QStringLiteral("Tabs"), QStringLiteral("Count"), -1), c.tabs);
    }

    // More tabs than a set holds are read up to the limit.
    QByteArray many = "[Tabs]\r\nCount=2147483647\r\n";
    for (int i = 1; i <= TZorvTabList::MaxTabs + 5; ++i)
        many += "Tab" + QByteArray::number(i) + "=T" + QByteArray::number(i) + "\r\n";
    const QString path = folder + QStringLiteral("/many.zvp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(many);
    f.close();
    TIniMemo memo(path);
    TZorvTabList list;
    list.Databasename = ServerDb();
    ASSERT_TRUE(list.LoadFromIniMemo(&memo));
    EXPECT_EQ(list.Count(), TZorvTabList::MaxTabs);
    EXPECT_EQ(list.TabName(TZorvTabList::MaxTabs - 1), QStringLiteral("T%1").arg(TZorvTabList::MaxTabs));
}
