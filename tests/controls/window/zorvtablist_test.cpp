// The tab list and its settings text: reading, rewriting over older text, positions,
// default names, selection, column modes, and saving into a memo row.
#include "controls/window/zorvtablist.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "testdatasetservices.h"
#include "testenv.h"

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

// A tab-settings file (".zvp") is shared and may be written by hand, cut short or
// damaged. The writer writes the count and every tab it counts, each with its view: a
// file that promises more than it holds (a count above the tabs it holds or above what a
// set holds, a tab cut before its filters, a count followed by a NUL byte) is refused as
// damaged, quickly and keeping no tab; a whole file loads, also without the line break
// after its last line.
TEST(ZorvTabList, FilesThatPromiseMoreThanTheyHoldAreDamaged)
{
    const QString folder = vesktest::newTempDir(QStringLiteral("zvp"));
    const QString path = folder + QStringLiteral("/t.zvp");
    auto write = [&](const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // Three tabs as the program saves them, the second filtered.
    {
        TZorvTabList tabs;
        tabs.Databasename = ServerDb();
        for (int i = 0; i < 3; ++i)
            tabs.AddTab(QStringLiteral("Tab %1").arg(i), -1)->SetTableName(tnLog);
        tabs.GetTable(1)->Filters->AddValue(fn_STATUS, QStringLiteral("Open"));
        tabs.GetTable(1)->SetSortOrFilter(true);
        write(QByteArray());
        TIniMemo memo(path);
        tabs.SaveToIniMemo(&memo);
    }
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray whole = saved.readAll();
    saved.close();
    const qsizetype filters = whole.indexOf("[Tab2:Filters]");
    ASSERT_GT(filters, 0) << whole.toStdString();
    const qsizetype count = whole.indexOf("Count=3\r\n");
    ASSERT_GT(count, 0) << whole.toStdString();
    QByteArray many = "[Tabs]\r\nCount=2147483647\r\n";
    for (int i = 1; i <= TZorvTabList::MaxTabs + 5; ++i)
        many += "Tab" + QByteArray::number(i) + "=T" + QByteArray::number(i) + "\r\n";

    struct Case
    {
        const char* name;
        QByteArray text;
        int tabs; // -1: damaged
    };
    const Case cases[] = {
        {"as saved", whole, 3},
        {"as saved, without the last line break", whole.chopped(2), 3},
        {"cut at the line end before the second tab's filters", whole.left(filters), -1},
        {"the count followed by a NUL byte", whole.left(count + 7) + QByteArray(1, '\0'), -1},
        {"the count followed by a NUL byte, then the rest", whole.left(count + 7) + QByteArray(1, '\0') + whole.mid(count + 9), -1},
        {"a count of 2147483647 and one tab", "[Tabs]\r\nCount=2147483647\r\nTab1=Open\r\n", -1},
        {"a count of 20000 and no entries", "[Tabs]\r\nCount=20000\r\n", -1},
        {"a count of 3 with the second missing", "[Tabs]\r\nCount=3\r\nTab1=A\r\n\r\n[Tab1:Table]\r\n"
                                                 "TableName=Log\r\n\r\n[Tab3:Table]\r\nTableName=Log\r\n", -1},
        {"more tabs than a set holds", many, -1},
        {"a negative count", "[Tabs]\r\nCount=-5\r\nTab1=A\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        TIniMemo memo(path);
        TZorvTabList list;
        list.Databasename = ServerDb();
        list.AddTab(QStringLiteral("Before"), -1);
        vesktest::CpuClock clock;
        clock.start();
        try {
            EXPECT_EQ(list.LoadFromIniMemo(&memo), c.tabs > 0);
            EXPECT_EQ(list.Count(), c.tabs);
        } catch (const EDamagedIni& e) {
            EXPECT_EQ(c.tabs, -1) << e.Message().toStdString();
            EXPECT_EQ(e.Reason(), QStringLiteral("part of it is missing"));
            EXPECT_EQ(list.Count(), 0);
        }
        EXPECT_LT(clock.elapsed(), 2000);
        if (c.tabs == 3)
            EXPECT_EQ(list.GetTable(1)->Filters->Count(), 1);
    }
}

// A user with a record restriction of their own saves a tab set whose tabs have no sorts
// or filters of their own: the restriction makes them served filtered, and the file says
// so. Another user, without the restriction, reads the whole set back.
TEST(ZorvTabList, TabsSavedUnderARestrictionReadBackWithoutOne)
{
    vesktest::TestDataSetServices services;
    TFilterList restriction;
    restriction.IsMergedList = true;
    restriction.AddValue(fn_STATUS, QStringLiteral("Open"));
    bool restricted = true;
    services.OnExtraFilters = [&](TDataSet*) { return restricted ? &restriction : nullptr; };
    TIniMemo memo;
    memo.TextOnly = true;
    {
        TZorvTabList tabs;
        tabs.Databasename = ServerDb();
        for (int i = 0; i < 2; ++i) {
            TFilterTable* t = tabs.AddTab(QStringLiteral("Mine %1").arg(i), -1);
            t->SetTableName(tnLog);
            t->Open();
            t->Reapply();
            ASSERT_TRUE(t->SortOrFilter());
        }
        tabs.SaveToIniMemo(&memo);
    }
    ASSERT_TRUE(memo.ReadBool(QStringLiteral("Tab2:Table"), QStringLiteral("SortOrFilter"), false));

    restricted = false;
    TZorvTabList back;
    back.Databasename = ServerDb();
    ASSERT_TRUE(back.LoadFromIniMemo(&memo));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.TabName(1), QStringLiteral("Mine 1"));
    EXPECT_FALSE(back.GetTable(1)->SortOrFilter());
}
