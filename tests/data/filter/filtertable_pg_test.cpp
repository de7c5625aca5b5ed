// The filtered table on an SQL server (PostgreSQL through ODBC): the scan query and the
// scan through the driver's row reader, counts with a range, change polling, searches in ID windows, browse windows and bookmarks.
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/schema/zorvtables.h"
#include "platform/db/database.h"
#include "platform/core/formatting.h"
#include "platform/db/query.h"
#include "dialectscope.h"
#include "filtertable_fixture.h"
#include "testenv.h"
#include "tracescope.h"
#include "testdatasetservices.h"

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
        for (table->First(); !table->Eof(); table->Next())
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

// The scan through the row reader takes no count of the table before the rows: the
// count comes when asked (the status line asks after the list's first paint). Only a
// scan that got no row counts, to tell an empty table (the view stays unscanned, and is
// scanned on the next refresh) from a filter that keeps nothing.
TEST_F(FilterTablePgTest, ReaderScanCountsTheTableOnlyWhenAsked)
{
    table->Sorts = QStringList{QStringLiteral("Amount_")};
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("A"))->MatchWhole = true;
    table->SetSortOrFilter(true);
    table->Open();
    EXPECT_EQ(table->RecNum(), 0);
    EXPECT_EQ(table->ScanTime, 0);

    Insert(1, "a", 2, 1);
    Insert(2, "b", 1, 1);
    Insert(3, "A", -1, 1);
    EXPECT_TRUE(table->RefreshView());
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 1}));
    EXPECT_GT(table->ScanTime, 0);
    {
        vesktest::TraceCaptureScope trace;
        table->SetSortOrFilter(true);
        EXPECT_FALSE(trace.Contains(QStringLiteral("Select Count")));
        EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 1}));
        EXPECT_EQ(table->CountRecords(), 3);
        EXPECT_TRUE(trace.Contains(QStringLiteral("Select Count")));
    }

    // Records, none kept: the view is scanned, and empty.
    table->Filters->Clear();
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("z"))->MatchWhole = true;
    table->SetSortOrFilter(true);
    EXPECT_EQ(table->RecNum(), 0);
    EXPECT_GT(table->ScanTime, 0);
    EXPECT_FALSE(table->RefreshView());
}

TEST_F(FilterTablePgTest, CountsAndIDBoundsFollowTheRange)
{
    for (int i = 1; i <= 9; ++i)
        Insert(i, "n", i, i % 3);
    vesktest::TestDataSetServices services;
    services.OnSetIndexRange = [](TFilterTable* t) {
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

// The scan through the row reader (the server tests the view's filter, the record test
// decides each row it sends) lists what the scan through a query and its fields lists:
// the same records in the same order, over nulls, empty and non-ASCII texts, equal keys,
// dates and a text longer than the reader's bound buffer.
TEST_F(FilterTablePgTest, ScanThroughTheRowReaderListsWhatTheQueryLists)
{
    keyed = QStringLiteral("FTR") + name.mid(2);
    TTable t;
    t.SetDatabaseName(db->DatabaseName());
    t.SetTableName(keyed);
    t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
    t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 20);
    t.FieldDefs().Add(QStringLiteral("Amount_"), ftFloat);
    t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
    t.FieldDefs().Add(QStringLiteral("Day_"), ftDateTime);
    t.FieldDefs().Add(QStringLiteral("Notes_"), ftMemo);
    t.IndexDefs().Add(QStringLiteral("PK_") + keyed, QStringLiteral("ID_"), ixPrimary);
    t.CreateTable();
    const QVariant null;
    const QString longNote = QString(QStringLiteral("Ärger über € ")).repeated(60) + QStringLiteral("tail");
    struct Row
    {
        int id;
        QVariant name, amount, num, day, notes;
    };
    const std::vector<Row> rows = {
        {1, "abc", 1.5, 10, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), "one"},
        {2, null, null, null, null, null},
        {3, "", 0.0, 0, QDateTime(QDate(1899, 12, 30), QTime(0, 0)), ""},
        {4, "ABC", -2.25, -5, QDateTime(QDate(1850, 1, 2), QTime(23, 59, 59, 500)), longNote},
        {5, QStringLiteral("Ärger"), 1e9, 3, QDateTime(QDate(2024, 3, 1), QTime(12, 30)), QStringLiteral("über")},
        {6, QStringLiteral("ärger"), 7.5, 7, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), longNote + QStringLiteral("!")},
        {7, "abd", 1.5, 2, QDateTime(QDate(2023, 12, 31), QTime(23, 59, 59)), "note"},
        {8, QStringLiteral("Zoë"), 3, 10, QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0, 1)), null},
        {9, "ab", 1.500001, 10, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), "x"},
        {10, "Abc", 1.49999, 10, null, QStringLiteral("Zoë")},
    };
    for (const Row& r : rows)
        db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_, Amount_, Num_, Day_, Notes_) VALUES (?, ?, ?, ?, ?, ?)").arg(keyed),
                    {r.id, r.name, r.amount, r.num, r.day, r.notes});
    // Fractions of a second beyond the millisecond: both read as 9:00:00.123 (cut, not
    // rounded), so the ID orders them.
    db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Name_, Day_) VALUES (11, 'frac', '2024-03-01 09:00:00.1239'), "
                               "(12, 'frac', '2024-03-01 09:00:00.123')").arg(keyed));

    struct Case
    {
        QStringList sorts;
        std::function<void(TFilterList&)> filter;
    };
    auto value = [](const char* field, const QString& v, bool whole = false, bool negate = false) {
        return [=](TFilterList& f) {
            TFilterItem* it = f.AddValue(QString::fromLatin1(field), v);
            it->MatchWhole = whole;
            it->MatchNot = negate;
        };
    };
    auto range = [](const char* field, const QString& a, const QString& b) {
        return [=](TFilterList& f) { f.AddRange(QString::fromLatin1(field), a, b); };
    };
    const std::vector<Case> cases = {
        {{"Name_"}, nullptr},
        {{"Name_", "Amount_"}, nullptr},
        {{"Day_", "Num_"}, nullptr},
        {{"Day_"}, value("Name_", "frac", true)},
        {{"Notes_"}, nullptr},
        {{}, value("Name_", "abc", true)},
        {{"Name_"}, value("Name_", QStringLiteral("ÄRGER"), true)},
        {{"Amount_"}, value("Notes_", QStringLiteral("über"))},
        {{"Name_"}, value("Name_", "", false, true)},
        {{"Day_"}, range("Num_", "0", "10")},
        {{"Name_"}, range("Amount_", "1.5", "1e9")},
        {{"Name_"}, range("Day_", DateToStr(EncodeDate(2024, 2, 29)), DateToStr(EncodeDate(2024, 3, 2)))},
        {{"Num_", "Day_"}, range("Name_", "a", "ab")},
        {{"Name_"},
         [](TFilterList& f) {
             f.AddValue(QStringLiteral("Num_"), QStringLiteral("10"));
             f.AddRange(QStringLiteral("Amount_"), QStringLiteral("1"), QStringLiteral("2"))->Level = 2;
             f.AddValue(QStringLiteral("Name_"), QStringLiteral("abc"))->MatchWhole = true;
             f.AddValue(QStringLiteral("Num_"), QStringLiteral("7"))->Level = 1;
         }},
    };
    TFilterTable view;
    view.SetDatabaseName(db->DatabaseName());
    view.SetTableName(keyed);
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        view.Close();
        view.Filters->Clear();
        view.Sorts = c.sorts;
        if (c.filter)
            c.filter(*view.Filters);
        view.SetSortOrFilter(true);
        {
            vesktest::TraceCaptureScope trace;
            view.Open();
            // The scan through a query traces its record count: the reader took the rows.
            EXPECT_TRUE(trace.Contains(QStringLiteral("Filter SQLText")));
            EXPECT_FALSE(trace.Contains(QStringLiteral("PFilters.count")));
        }
        std::vector<qint64> listed;
        for (int i = 0; i < view.IDList.Count(); ++i)
            listed.push_back(view.IDList.ID(i));

        // The scan through a query: the server's filter, the record test and the key on
        // the query's fields.
        QString where;
        view.Filters->GetSQLText(where);
        const std::vector<qint64> expected = filtertabletest::ReferenceOrder(
            view, QStringLiteral("Select * from ") + keyed + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
        EXPECT_EQ(listed, expected);
        EXPECT_FALSE(listed.empty());
    }
}

// An integer equality or range at the head of the filter is settled by the server: the
// scan reads no column for it (unless the ID or a sort key needs it) and skips its record
// test, and still lists what the scan through a query and its fields lists. Conditions the
// server does not settle the same way keep the record test: texts, floats, a Yes/No value
// read otherwise with a blank before it, values that are no number under NOT, 64-bit
// values beyond an int under NOT or as the value, alternatives. The same view on a local
// database, where the record test decides every row, lists the same rows but for the ones
// the record test reads differently from SQL: a missing number as 0, and a 64-bit value
// cut to an int.
TEST_F(FilterTablePgTest, ServerSettlesIntegerConditionsAsTheRecordTestWould)
{
    keyed = QStringLiteral("FTI") + name.mid(2);
    const QString local = vesktest::newTempDir(QStringLiteral("ftpgint"));
    auto create = [&](const QString& DatabaseName) {
        TTable t;
        t.SetDatabaseName(DatabaseName);
        t.SetTableName(keyed);
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Flag_"), ftSmallint);
        t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("Big_"), ftLargeint);
        t.FieldDefs().Add(QStringLiteral("Prio_"), ftString, 10);
        t.FieldDefs().Add(QStringLiteral("Amount_"), ftFloat);
        t.IndexDefs().Add(QStringLiteral("PK_") + keyed, QStringLiteral("ID_"), ixPrimary);
        t.CreateTable();
    };
    const QVariant null;
    struct Row
    {
        int id;
        QVariant flag, num, big, prio, amount;
    };
    const std::vector<Row> rows = {
        {1, 0, 5, qint64(0), "1", 1.5},
        {2, 1, -3, qint64(4294967296), "2", 0.0},
        {3, 2, 0, qint64(-1), "3", null},
        {4, null, null, null, null, null},
        {5, -1, 2147483647, qint64(4294967301), "3x", 2.5},
        {6, 0, qint64(-2147483648LL), qint64(7), "10", 1.5},
        {7, 1, 3, qint64(2147483648LL), "a", -1.0},
        {8, 0, 1, qint64(5), "2", 0.0},
    };
    auto fill = [&](TDatabase* Db) {
        for (const Row& r : rows)
            Db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Flag_, Num_, Big_, Prio_, Amount_) VALUES (?, ?, ?, ?, ?, ?)")
                            .arg(keyed),
                        {r.id, r.flag, r.num, r.big, r.prio, r.amount});
    };
    TFilterTable view;
    view.SetDatabaseName(db->DatabaseName());
    view.SetTableName(keyed);
    TFilterTable localView;
    localView.SetDatabaseName(local);
    localView.SetTableName(keyed);
    // Big_ is registered as an integer field, which the record test reads cut to an int
    // (also on the query of the reference below).
    ZorvTables().SetFieldType(keyed, QStringLiteral("Big_"), ftInteger, 2);
    struct Unregister
    {
        QString table;
        ~Unregister() { ZorvTables().RemoveTableDef(table); }
    } unregister{keyed};
    create(db->DatabaseName());
    fill(db.get());
    // The server keeps nothing but integers in an integer column.
    EXPECT_ANY_THROW(db->Execute(QStringLiteral("INSERT INTO %1 (ID_, Flag_) VALUES (9, '1x')").arg(keyed)));
    {
        vesktest::DialectScope dialect(false, DriverMSSQL);
        create(local);
        fill(localView.Database());
    }

    using Ids = std::vector<qint64>;
    auto value = [](const char* field, const QString& v, bool negate = false, int level = 0) {
        return [=](TFilterList& f) {
            TFilterItem* it = f.AddValue(QString::fromLatin1(field), v);
            it->MatchWhole = true;
            it->MatchNot = negate;
            if (level > 0)
                it->Level = level;
        };
    };
    auto range = [](const char* field, const QString& a, const QString& b, bool negate = false) {
        return [=](TFilterList& f) { f.AddRange(QString::fromLatin1(field), a, b)->MatchNot = negate; };
    };
    auto both = [](std::function<void(TFilterList&)> a, std::function<void(TFilterList&)> b) {
        return [=](TFilterList& f) {
            a(f);
            b(f);
        };
    };
    struct Case
    {
        std::function<void(TFilterList&)> filter;
        Ids server, local;
        QStringList read, unread;   // columns the scan reads, and does not read
    };
    const std::vector<Case> cases = {
        {value("Flag_", "0"), {1, 6, 8}, {1, 4, 6, 8}, {}, {"FLAG_"}},
        {value("Flag_", "1"), {2, 7}, {2, 7}, {}, {"FLAG_"}},
        {value("Flag_", "Yes"), {2, 7}, {2, 7}, {}, {"FLAG_"}},
        // 2 is read as Yes (1) in both forms; the flag holding 2 is not listed.
        {value("Flag_", "2"), {2, 7}, {2, 7}, {}, {"FLAG_"}},
        // SQL reads " yes" as 1, the record test as 0.
        {value("Flag_", " yes"), {}, {1, 4, 6, 8}, {"FLAG_"}, {}},
        {value("Flag_", "1", true), {1, 3, 5, 6, 8}, {1, 3, 4, 5, 6, 8}, {}, {"FLAG_"}},
        {value("Flag_", ""), {4}, {4}, {}, {"FLAG_"}},
        {range("Flag_", "0", "1"), {1, 2, 6, 7, 8}, {1, 2, 4, 6, 7, 8}, {}, {"FLAG_"}},
        {range("Num_", "-5", "3"), {2, 3, 7, 8}, {2, 3, 4, 7, 8}, {}, {"NUM_"}},
        {range("Num_", "1", "5", true), {2, 3, 5, 6}, {2, 3, 4, 5, 6}, {}, {"NUM_"}},
        {range("Num_", "x", "5", true), {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {"NUM_"}},
        {[](TFilterList& f) { f.AddValueList(QStringLiteral("Num_"), QStringLiteral("3 -3")); }, {2, 7}, {2, 7}, {}, {"NUM_"}},
        {value("Num_", "abc"), {}, {3, 4}, {}, {"NUM_"}},
        {value("Num_", "abc", true), {1, 2, 5, 6, 7, 8}, {1, 2, 5, 6, 7, 8}, {"NUM_"}, {}},
        {value("Big_", "5"), {8}, {5, 8}, {}, {"BIG_"}},
        {range("Big_", "0", "10"), {1, 6, 8}, {1, 2, 4, 5, 6, 8}, {}, {"BIG_"}},
        {value("Big_", "0", true), {3, 5, 6, 7, 8}, {3, 5, 6, 7, 8}, {"BIG_"}, {}},
        {value("Big_", "4294967296"), {}, {}, {"BIG_"}, {}},
        {range("Prio_", "1", "3"), {1, 2, 3, 5, 6, 8}, {1, 2, 3, 5, 6, 8}, {"PRIO_"}, {}},
        {value("Amount_", "1.5"), {1, 6}, {1, 6}, {"AMOUNT_"}, {}},
        {both(value("Flag_", "0"), range("Prio_", "1", "3")), {1, 6, 8}, {1, 6, 8}, {"PRIO_"}, {"FLAG_"}},
        // Alternatives: the record test decides.
        {both(value("Flag_", "1"), value("Num_", "5", false, 1)), {1, 2, 7}, {1, 2, 7}, {"FLAG_", "NUM_"}, {}},
        {[](TFilterList& f) {
             f.AddRange(QStringLiteral("Num_"), QStringLiteral("-5"), QStringLiteral("3"));
             f.AddValue(QStringLiteral("Flag_"), QStringLiteral("1"));
             f.AddValue(QStringLiteral("Flag_"), QStringLiteral("0"))->Level = 2;
         },
         {2, 7, 8}, {2, 4, 7, 8}, {"FLAG_"}, {"NUM_"}},
    };
    auto scan = [](TFilterTable& View, const std::function<void(TFilterList&)>& Filter) {
        View.Close();
        View.Filters->Clear();
        Filter(*View.Filters);
        View.SetSortOrFilter(true);
        View.Open();
        Ids ids;
        for (int i = 0; i < View.IDList.Count(); ++i)
            ids.push_back(View.IDList.ID(i));
        return ids;
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        QString columns;
        {
            vesktest::TraceCaptureScope trace;
            EXPECT_EQ(scan(view, c.filter), c.server);
            for (const QString& line : trace.Lines())
                if (line.contains(QStringLiteral("Filter Query")) && line.contains(QStringLiteral("Select ")))
                    columns = line.mid(line.indexOf(QStringLiteral("Select "))).section(QStringLiteral(" from "), 0, 0).toUpper();
        }
        ASSERT_FALSE(columns.isEmpty());
        for (const QString& column : c.read)
            EXPECT_TRUE(columns.contains(column)) << columns.toStdString();
        for (const QString& column : c.unread)
            EXPECT_FALSE(columns.contains(column)) << columns.toStdString();

        // Today's reading on the server: its filter, then the record test on every row it
        // sends, through the fields.
        QString where;
        view.Filters->GetSQLText(where);
        EXPECT_EQ(filtertabletest::ReferenceOrder(view, QStringLiteral("Select * from ") + keyed + QStringLiteral(" WHERE ") + where,
                                                  keyed),
                  c.server);

        vesktest::DialectScope dialect(false, DriverMSSQL);
        EXPECT_EQ(scan(localView, c.filter), c.local);
    }
}
