// The filtered table on an SQL server (PostgreSQL through ODBC): the scan query, counts
// with a range, change polling, searches in ID windows, browse windows and bookmarks.
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "testenv.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace {

class FilterTablePgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedIsSQL = IsSQL;
        IsSQL = true;
        SetSQLDialect(DriverMSSQL);
        db = std::make_unique<TDatabase>();
        db->SetDatabaseName(QStringLiteral("FTPG%1").arg(++counter));
        db->SetDriverName(QStringLiteral("ODBC"));
        db->Params() << QStringLiteral("ODBC CONNECT STRING=") + vesktest::pgConnectionString();
        db->Open();
        // The server outlives the test: names of their own.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        name = QStringLiteral("FT") + tag;
        changes = QStringLiteral("FTC") + tag;
        TTable t;
        t.SetDatabaseName(db->DatabaseName());
        t.SetTableName(name);
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 20);
        t.FieldDefs().Add(QStringLiteral("Amount_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
        t.IndexDefs().Add(QStringLiteral("PK_") + name, QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
        db->Execute(QStringLiteral("CREATE TABLE %1 (ID_ integer, Change_ID_ integer primary key)").arg(changes));
        table = std::make_unique<TFilterTable>();
        table->SetDatabaseName(db->DatabaseName());
        table->SetTableName(name);
    }
    void TearDown() override
    {
        table.reset();
        RangeHook = nullptr;
        IndexBypassHook = nullptr;
        for (const QString& t : {name, changes, keyed}) {
            if (t.isEmpty())
                continue;
            try {
                db->Execute(QStringLiteral("DROP TABLE ") + t);
            } catch (...) {
            }
        }
        db.reset();
        IsSQL = savedIsSQL;
        SetSQLDialect(DriverMSSQL);
    }

    void Insert(int ID, const QString& Name, double Amount, int Num)
    {
        db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_, Amount_, Num_) VALUES (?, ?, ?, ?)").arg(name),
                    {ID, Name, Amount, Num});
    }

    std::vector<int> ViewIDs()
    {
        std::vector<int> ids;
        for (DataSetFirst(table.get()); !DataSetEof(table.get()); DataSetNext(table.get()))
            ids.push_back(table->FieldByName(QStringLiteral("ID_"))->AsInteger());
        return ids;
    }

    static int counter;
    bool savedIsSQL = false;
    std::unique_ptr<TDatabase> db;
    std::unique_ptr<TFilterTable> table;
    QString name, changes, keyed;
};

int FilterTablePgTest::counter = 0;

} // namespace

TEST_F(FilterTablePgTest, ScanQueryFiltersOnTheServerAndSortsByKey)
{
    Insert(1, "a", -5, 10);
    Insert(2, "b", 0, 10);
    Insert(3, "a", 3, 10);
    Insert(4, "a", -1, 10);
    Insert(5, "a", 7, 99);
    table->Sorts = QStringList{QStringLiteral("Amount_")};
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("A"))->MatchWhole = true;
    table->Filters->AddRange(QStringLiteral("Num_"), QStringLiteral("1"), QStringLiteral("20"));
    table->Open();
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 4, 3}));
    EXPECT_EQ(table->RecNum(), 3);
    EXPECT_EQ(table->CountRecords(), 5);

    QVariantList ids;
    table->GetViewIDs(ids);
    std::vector<int> viewIds;
    for (const QVariant& v : ids)
        viewIds.push_back(v.toInt());
    EXPECT_EQ(viewIds, (std::vector<int>{1, 4, 3}));

    // Another user changes rows; the view follows without a new scan.
    db->Execute(QStringLiteral("UPDATE %1 SET Num_ = 50 WHERE ID_ = 4").arg(name));
    db->Execute(QStringLiteral("UPDATE %1 SET Amount_ = -9 WHERE ID_ = 3").arg(name));
    Insert(6, "a", 1, 2);
    EXPECT_TRUE(table->ApplyChangedRecords({3, 4, 6}));
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 1, 6}));
}

TEST_F(FilterTablePgTest, CountsAndIDBoundsFollowTheRange)
{
    for (int i = 1; i <= 9; ++i)
        Insert(i, "n", i, i % 3);
    RangeHook = [](TFilterTable* t) {
        t->RangeFilters->Clear();
        t->RangeFilters->AddValue(QStringLiteral("Num_"), QStringLiteral("1"))->MatchWhole = true;
    };
    table->Open();
    EXPECT_EQ(table->CountRecords(), 9);
    EXPECT_EQ(table->GetMaxID(), 9);
    table->SetRangeActive(true);
    table->ClearCountCache();
    EXPECT_EQ(table->RangeSQL().simplified().toUpper(), "( ( NUM_ = 1 ) )");
    EXPECT_EQ(table->CountRecords(), 3);
    EXPECT_EQ(table->GetMinID(), 1);
    EXPECT_EQ(table->GetMaxID(), 7);
    table->SetRangeActive(false);
    table->ClearCountCache();
    EXPECT_EQ(table->CountRecords(), 9);

    // On ORACLE a table without a range is counted with ID > 0.
    Insert(0, "zero", 0, 0);
    table->ClearCountCache();
    EXPECT_EQ(table->CountRecords(), 10);
    SetSQLDialect(DriverOracle);
    table->ClearCountCache();
    EXPECT_EQ(table->CountRecords(), 9);
    SetSQLDialect(DriverMSSQL);
}

TEST_F(FilterTablePgTest, ChangePollingReportsEachIDOnce)
{
    Insert(1, "a", 1, 1);
    TTable chg;
    chg.SetDatabaseName(db->DatabaseName());
    chg.SetTableName(changes);
    table->ChangeTable = &chg;
    table->ChangeFieldName = QStringLiteral("Change_ID_");
    table->Open();
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (1, 10)").arg(changes));
    QList<int> ids;
    int last = 0;
    table->GetChangedRecords(ids, last);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(last, 10);
    db->Execute(QStringLiteral("INSERT INTO %1 VALUES (5, 11), (6, 12), (5, 13)").arg(changes));
    table->GetChangedRecords(ids, last);
    EXPECT_EQ(ids, (QList<int>{5, 6}));
    EXPECT_EQ(last, 13);
}

TEST_F(FilterTablePgTest, SearchWalksIDWindowsBothWays)
{
    // 1300 requests; only 10 and 700 match. The prior and last searches cross several
    // windows of 500 IDs.
    db->StartTransaction();
    for (int i = 1; i <= 1300; ++i)
        Insert(i, "n", i, (i == 10 || i == 700) ? 1 : 0);
    db->Commit();
    table->Open();
    table->Filters->AddValue(QStringLiteral("Num_"), QStringLiteral("1"));
    int passed = 0;
    table->OnSeekRecord = [&](QObject*, int n) { passed += n; };
    ASSERT_TRUE(table->SeekRecord(3));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 700);
    ASSERT_TRUE(table->SeekRecord(1));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 10);
    EXPECT_GE(passed, 1);
    EXPECT_FALSE(table->SeekRecord(1));
    EXPECT_TRUE(table->SeekFailed);
    ASSERT_TRUE(table->SeekRecord(2));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 700);
    ASSERT_TRUE(table->SeekRecord(0));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 10);

    // The last match lies far below the highest ID.
    db->Execute(QStringLiteral("UPDATE %1 SET Num_ = 0 WHERE ID_ = 700").arg(name));
    ASSERT_TRUE(table->SeekRecord(3));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 10);
}

TEST_F(FilterTablePgTest, BrowseWindowsOnTheID)
{
    for (int i = 1; i <= 5; ++i)
        Insert(i * 2, "n", i, i);
    table->Open();
    table->SetUseQuery(true);
    table->First();
    table->OpenBrowseQuery(2, true);
    ASSERT_TRUE(table->BrowseQuery->Active());
    EXPECT_EQ(table->BrowseQuery->RecordCount(), 2);
    EXPECT_EQ(table->BrowseQuery->FieldByName("ID_")->AsInteger(), 2);
    EXPECT_EQ(table->BrowseID, 4);
    table->OpenBrowseQuery(3, true);
    EXPECT_EQ(table->BrowseQuery->RecordCount(), 3);
    EXPECT_EQ(table->BrowseID, 8);
    EXPECT_FALSE(table->Eof());
    table->BrowseID = table->GetMaxID();
    EXPECT_TRUE(table->Eof());
}

TEST_F(FilterTablePgTest, BookmarkOnAFiveFieldTextIndexReturns)
{
    keyed = name + QStringLiteral("K");
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(keyed);
    for (int i = 1; i <= 5; ++i)
        t.FieldDefs().Add(QStringLiteral("K%1_").arg(i), ftString, 10, true);
    t.FieldDefs().Add(QStringLiteral("Val_"), ftInteger);
    t.IndexDefs().Add(QStringLiteral("PK_") + keyed, QStringLiteral("K1_;K2_;K3_;K4_;K5_"), ixPrimary);
    t.CreateTable();
    for (int i = 0; i < 4; ++i)
        db->Execute(QStringLiteral("INSERT INTO %1 VALUES ('a', 'b', 'c', 'd', ?, ?)").arg(keyed), {QString::number(i), i});
    TFilterTable k;
    k.SetDatabaseName(db->DatabaseName());
    k.SetTableName(keyed);
    k.Open();
    k.TTable::First();
    k.TTable::Next();
    k.TTable::Next();
    ASSERT_EQ(k.FieldByName("K5_")->AsString(), "2");
    std::unique_ptr<TFilterBookMarkRec> mark;
    k.GetFilterBookmark(mark);
    EXPECT_EQ(mark->KeyValues.size(), 5);
    k.TTable::First();
    EXPECT_TRUE(k.GotoFilterBookmark(mark.get()));
    EXPECT_EQ(k.FieldByName("K5_")->AsString(), "2");
    k.FreeFilterBookmark(mark);
}
