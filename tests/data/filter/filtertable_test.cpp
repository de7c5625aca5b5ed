// The filtered table on a real local (SQLite) database: scan and its events, sort order of
// every key kind, ranges and counts, keeping the view current, navigation, search,
// bookmarks, the query twin, and view save/load round trips.
#include "data/filter/filterlist.h"
#include "data/filter/filterquery.h"
#include "data/filter/filtertable.h"
#include "data/inimemo.h"
#include "data/schema/zorvtables.h"
#include "platform/core/exception.h"
#include "filtertable_fixture.h"
#include "testenv.h"
#include "valuescope.h"

#include "platform/db/datasource.h"
#include "testdatasetservices.h"

#include <QFile>
#include <QProcess>
#include <QSqlDriver>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace filtertabletest;

namespace {

// Each test gets a database directory of its own with an empty Items table, and a filtered table
// that names it but is not yet open. Tests can so insert rows and set sorts, filters and handlers
// first, and choose the moment of the first scan themselves. A test that needs a second table on
// the same data gives it dir as its database name.
class FilterTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = vesktest::newTempDir(QStringLiteral("ft"));
        CreateItemsTable(dir);
        table = std::make_unique<TFilterTable>();
        table->SetDatabaseName(dir);
        table->SetTableName(QStringLiteral("Items"));
    }
    // Handlers that tests hang on the table capture locals of the test body by reference, and
    // those locals have ended by the time this runs. A handler called from here on would touch
    // variables that are gone.
    void TearDown() override { table.reset(); }

    // The connection is the one the table itself uses. Statements run on it change the rows
    // without telling the view, which is how the tests below play another user.
    TDatabase* Db() { return table->Database(); }

    // IDs of the view in view order, walked as callers walk it.
    std::vector<int> ViewIDs()
    {
        std::vector<int> ids;
        // The walk moves the table's cursor and leaves it at the end, so a test that checks a
        // position must do so before calling this. It also goes through the table's own
        // navigation, so an entry whose record is gone can leave the view on the way.
        for (table->First(); !table->Eof(); table->Next())
            ids.push_back(table->FieldByName(QStringLiteral("ID_"))->AsInteger());
        return ids;
    }

    QString dir;
    std::unique_ptr<TFilterTable> table;
};

} // namespace

TEST_F(FilterTableTest, OpeningWithoutViewDoesNotScanAndSortingScansOnceWithEvents)
{
    // Num_ falls as the ID rises (9, 8, 7), so a view sorted on it must list 3, 2, 1. An unsorted
    // walk in ID order could not pass by chance.
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, QStringLiteral("n%1").arg(i), i, 0, 10 - i);
    std::vector<QString> events;
    table->BeforeScan = [&](QObject*) { events.push_back("BeforeScan"); };
    table->OnPercentStart = [&](QObject*) { events.push_back("Start"); };
    table->OnPercentChange = [&](QObject*) { events.push_back("Change"); };
    table->OnPercentStop = [&](QObject*) { events.push_back("Stop"); };
    table->AfterScan = [&](QObject*) { events.push_back("AfterScan"); };
    table->OnSortorFilter = [&](QObject*) { events.push_back("SortorFilter"); };
    table->Open();
    // Without sorts or filters there is nothing to scan for: no event fires, ScanTime stays 0, and
    // the 3 records are those of the plain table.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(table->ScanTime, 0);
    EXPECT_EQ(table->RecNum(), 3);

    // The table is already open here, so the scan has to come from these two lines and not from
    // Open. The event list below holds one BeforeScan for the two together.
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    // One change before the walk, one per record, one at the end.
    const std::vector<QString> expected = {"BeforeScan", "Start", "Change", "Change", "Change", "Change",
                                           "Change", "Stop", "AfterScan", "SortorFilter", "SortorFilter"};
    // The whole list is compared, so the order counts as well as the number: BeforeScan comes
    // ahead of the progress start, and both SortorFilter calls follow AfterScan, when the entries
    // are complete.
    EXPECT_EQ(events, expected);
    EXPECT_GT(table->ScanTime, 0);
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 2, 1}));
}

TEST_F(FilterTableTest, RefreshViewScansAViewNotYetScanned)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, "n", i, 0, 4 - i);
    // With AutoScan off, opening a sorted view lists nothing: RecNum is 0 although the table holds
    // three records. The entries come with the first RefreshView, which answers true because it
    // scanned; the second finds the view scanned and unchanged and answers false.
    table->AutoScan = false;
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    table->Open();
    EXPECT_EQ(table->RecNum(), 0);
    EXPECT_TRUE(table->RefreshView());
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(table->RefreshView());
}

TEST_F(FilterTableTest, ScanRequestedDuringScanIsDropped)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, QStringLiteral("n"), i, 0, i);
    table->Open();
    int scans = 0;
    table->BeforeScan = [&](QObject*) { ++scans; };
    // The handler asks for a scan from inside the scan's own progress call. Were the inner request
    // served, it would report progress too and call itself again without end. It must return
    // before BeforeScan, so scans stays 1, and must leave ScanDepth balanced at 0.
    table->OnPercentChange = [&](QObject*) { table->ScanTable(); };
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    EXPECT_EQ(scans, 1);
    EXPECT_EQ(table->ScanDepth, 0);
    EXPECT_EQ(table->RecNum(), 3);
}

TEST_F(FilterTableTest, SortOrderOfEveryKeyKind)
{
    // Float values keep true ascending order (negative, zero, and values of 100000000 and
    // more); integers below -32767 too; flags set first; equal values ordered by ID.
    struct Case
    {
        // The field to sort on; the rows are inserted in the order given, and order holds the IDs
        // the view must then list. Rows with equal sort values show whether the ID decides between
        // them.
        const char* sort;
        std::vector<std::tuple<int, QString, double, int, int>> rows; // ID, Name, Amount, Flag, Num
        std::vector<int> order;
    };
    // The values are picked so that comparing them as plain text would fail: 100000000 starts with
    // a lower digit than 99999999 yet must follow it, and -40000 must come before -32768. In the
    // Name_ case the empty text leads, and Alpha and alpha count as equal, so their IDs 2 and 3
    // order them.
    const std::vector<Case> cases = {
        {"Amount_", {{1, "a", -5, 0, 0}, {2, "a", 0, 0, 0}, {3, "a", 3, 0, 0}, {4, "a", -1, 0, 0}}, {1, 4, 2, 3}},
        {"Amount_", {{1, "a", 150000000, 0, 0}, {2, "a", 100000000, 0, 0}, {3, "a", 99999999, 0, 0}, {4, "a", -2e9, 0, 0}},
         {4, 3, 2, 1}},
        {"Num_", {{1, "a", 0, 0, -40000}, {2, "a", 0, 0, 5}, {3, "a", 0, 0, -32768}, {4, "a", 0, 0, -1}}, {1, 3, 4, 2}},
        {"Flag_", {{1, "a", 0, 0, 0}, {2, "a", 0, 1, 0}, {3, "a", 0, 0, 0}, {4, "a", 0, 1, 0}}, {2, 4, 1, 3}},
        {"Name_", {{4, "beta", 0, 0, 0}, {2, "Alpha", 0, 0, 0}, {3, "alpha", 0, 0, 0}, {1, "", 0, 0, 0}}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // One table serves all cases. It is closed while its rows and its sort are exchanged, so
        // that Open lists the new rows under the new sort and no entry of the case before is left.
        table->Close();
        Db()->Execute(QStringLiteral("DELETE FROM Items"));
        for (const auto& [id, name, amount, flag, num] : c.rows)
            InsertItem(Db(), id, name, amount, flag, num);
        table->Sorts = QStringList{QString::fromLatin1(c.sort)};
        table->SetSortOrFilter(true);
        table->Open();
        EXPECT_EQ(ViewIDs(), c.order) << "sort on " << c.sort;
    }
}

TEST_F(FilterTableTest, FilterAndTwoSortFields)
{
    InsertItem(Db(), 1, "b", 1, 0, 2);
    InsertItem(Db(), 2, "a", 2, 0, 2);
    InsertItem(Db(), 3, "b", 3, 0, 1);
    InsertItem(Db(), 4, "c", 4, 0, 1);
    InsertItem(Db(), 5, "a", 5, 0, 9);
    table->Sorts = QStringList{QStringLiteral("Num_"), QStringLiteral("Name_")};
    // Both bounds belong to the range, so Amount_ 2 to 4 keeps records 2, 3 and 4. Their Num_
    // values are 2, 1 and 1; the tie between 3 and 4 falls to Name_ (b before c), which gives 3,
    // 4, 2.
    table->Filters->AddRange(QStringLiteral("Amount_"), QStringLiteral("2"), QStringLiteral("4"));
    table->Open();
    // Nothing here called SetSortOrFilter: sorts and filters set before Open are enough for the
    // view to be served from its ID list.
    EXPECT_TRUE(table->UsesIDList());
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 4, 2}));
    EXPECT_EQ(table->RecNum(), 3);
    EXPECT_EQ(table->CountRecords(), 5); // the count is of the range, not the filter
}

TEST_F(FilterTableTest, LocalScanKeepsEveryRowTheRecordTestPasses)
{
    // Rows without values pass some record tests (a missing number counts as 0, a missing
    // text as empty): the scan must not lose them before the record test.
    const QString insert = QStringLiteral("INSERT INTO Items (ID_, Name_, Flag_, Num_) VALUES (?, ?, ?, ?)");
    // An empty QVariant is stored as null. Under SQL's rules a comparison with null is never true,
    // so a condition such as Num_ <= 10 sent to the database would lose this record, while the
    // record test reads the missing number as 0 and keeps it.
    Db()->Execute(insert, {1, QStringLiteral("abc"), QVariant(), QVariant()});
    Db()->Execute(insert, {2, QVariant(), 0, 5});
    Db()->Execute(insert, {3, QStringLiteral("ABC"), 1, 3});
    Db()->Execute(insert, {4, QStringLiteral("abd"), 0, 20});
    // Record 3 fails here with its flag of 1, and record 4 fails the next condition with Num_ 20.
    // Records 1 and 2 pass all three; that "abc" passes an upper bound of "ab" shows that the
    // bound takes in texts beginning with it.
    table->Filters->AddValue(QStringLiteral("Flag_"), QStringLiteral("No"));
    table->Filters->AddRange(QStringLiteral("Num_"), QString(), QStringLiteral("10"));
    table->Filters->AddRange(QStringLiteral("Name_"), QString(), QStringLiteral("ab"));
    table->Open();
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 2}));

    // Alternatives (one level) are never cut down.
    table->Close();
    table->Filters->Clear();
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("abd"))->MatchWhole = true;
    // Level 1 makes this condition an alternative to the one before it instead of a further
    // demand. Record 4 has the name and record 3 has the number; no record has both, so a scan
    // that narrowed its rows by either condition alone would lose one of them.
    table->Filters->AddRange(QStringLiteral("Num_"), QStringLiteral("3"), QStringLiteral("3"))->Level = 1;
    table->Open();
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 4}));

    // Whole-value texts ignore case; a quote in a value is only text.
    table->Close();
    table->Filters->Clear();
    // No record holds this text, so nothing may be listed. If the quote ended the literal, the
    // rest would be read as a condition that is true for each row, and the view would show all
    // four.
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("abc' OR '1'='1"))->MatchWhole = true;
    table->Open();
    EXPECT_EQ(ViewIDs(), std::vector<int>{});
    table->Close();
    table->Filters->Clear();
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("aBc"))->MatchWhole = true;
    table->Open();
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 3}));
}

TEST_F(FilterTableTest, ScanStopsWhenTheApplicationTerminates)
{
    for (int i = 1; i <= 5; ++i)
        InsertItem(Db(), i, "n", i, 0, i);
    int seen = 0;
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    bool stopped = false;
    table->OnPercentStop = [&](QObject*) { stopped = true; };
    {
        // The hook answers false on its first call and true from the second, so Open ends the scan
        // with two of the five records listed. The block keeps the replaced hook to the time of
        // Open.
        vesktest::ValueScope terminating(TerminatingHook, [&] { return ++seen >= 2; });
        table->Open();
    }
    // The program goes on to its normal shutdown: the scan ended cleanly, partly done.
    EXPECT_EQ(table->RecNum(), 2);
    // Leaving the walk early must still end the progress and undo the scan's state. With ScanDepth
    // above 0 a later scan would be taken for a nested one and dropped.
    EXPECT_TRUE(stopped);
    EXPECT_EQ(table->ScanDepth, 0);
    EXPECT_FALSE(table->Scanning);
}

TEST_F(FilterTableTest, RecordThatCannotBeAddedIsCounted)
{
    // Name_ registered as a flag: a text that is no number cannot make its sort key.
    ZorvTables().SetFieldType(QStringLiteral("Items"), QStringLiteral("Name_"), ftSmallint, 1);
    InsertItem(Db(), 1, "1", 1, 0, 1);
    InsertItem(Db(), 2, "big", 1, 0, 2);
    InsertItem(Db(), 3, "0", 1, 0, 3);
    table->Sorts = QStringList{QStringLiteral("Name_")};
    table->SetSortOrFilter(true);
    table->Open();
    // The registry is reached through a global function, and tests in the same process share it.
    // The entry is removed right after the scan, or later tests would sort the Name_ of their own
    // Items tables as a flag.
    ZorvTables().RemoveTableDef(QStringLiteral("Items"));
    EXPECT_EQ(table->RecNum(), 2);
    // The record that failed is left out and counted, and the scan goes on to record 3 behind it.
    // The two that remain follow the flag order, set first: "1" before "0".
    EXPECT_EQ(table->SkippedRecords, 1);
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 3}));
}

TEST_F(FilterTableTest, DormantTableKeepsItsViewWithoutACursor)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, "n", i, 0, 4 - i);
    table->SetDormant(true); // never opened: stays awake
    EXPECT_FALSE(table->Dormant());
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    table->Open();
    // Going dormant closes the cursor but keeps the entries, the sorts and the SortOrFilter state.
    // RecNum still answers 3 while Active is false.
    table->SetDormant(true);
    EXPECT_TRUE(table->Dormant());
    EXPECT_FALSE(table->Active());
    // Walking a sleeping view cannot read records: its entries stay.
    table->First();
    EXPECT_EQ(table->RecNum(), 3);
    // Waking opens the table again with the view it had; the test sets neither sort nor
    // SortOrFilter a second time.
    table->SetDormant(false);
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->Sorts, QStringList{QStringLiteral("Num_")});
    EXPECT_TRUE(table->SortOrFilter());
    EXPECT_EQ(ViewIDs(), (std::vector<int>{3, 2, 1}));
}

TEST_F(FilterTableTest, CopyFromMakesAReadOnlyCopyOfTheView)
{
    for (int i = 1; i <= 4; ++i)
        InsertItem(Db(), i, QStringLiteral("n%1").arg(i), i, 0, 5 - i);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->Filters->AddRange(QStringLiteral("Amount_"), QStringLiteral("2"), QStringLiteral("4"));
    table->SetSortOrFilter(true);
    table->SetTitle(QStringLiteral("Source"));
    table->Open();
    table->FieldByName(QStringLiteral("Name_"))->SetDisplayLabel(QStringLiteral("The name"));
    TFilterTable copy;
    // The copy takes over the database, the table name, the sorts, the filters, the title and the
    // field captions. These are checked before copy.Open(), so CopyFrom alone must have brought
    // them, including fields that can be found by name.
    copy.CopyFrom(table.get());
    EXPECT_TRUE(copy.ReadOnly());
    EXPECT_EQ(copy.TableName(), "Items");
    EXPECT_EQ(copy.Sorts, QStringList{QStringLiteral("Num_")});
    EXPECT_EQ(copy.Filters->Count(), 1);
    EXPECT_EQ(copy.GetTitle(), "Source");
    EXPECT_EQ(copy.FieldByName(QStringLiteral("Name_"))->DisplayLabel(), "The name");
    copy.Open();
    std::vector<int> ids;
    for (copy.First(); !copy.Eof(); copy.Next())
        ids.push_back(copy.FieldByName(QStringLiteral("ID_"))->AsInteger());
    // The copy makes its own view from what it took over. Amount_ 2 to 4 keeps IDs 2, 3 and 4,
    // whose Num_ values are 3, 2 and 1, so the order is 4, 3, 2.
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 2}));
}

TEST_F(FilterTableTest, OrigValuesKeepTheRecordAsEditingBegan)
{
    InsertItem(Db(), 1, "before", 1.5, 0, 7);
    table->SetUseOrigValues(true);
    table->Open();
    // The values are taken from the current record, so this has to come before the first change to
    // a field. Called after the edit below, it would keep "after", and the changed-only item would
    // see no difference.
    table->SaveOrigValues();
    // The name is found whatever its case, and numbers come back as text.
    EXPECT_EQ(table->OrigValue(QStringLiteral("name_")), "before");
    EXPECT_EQ(table->OrigValue(QStringLiteral("Num_")), "7");
    EXPECT_TRUE(table->KeepsOrigValues());
    // A changed-only filter item compares with these values.
    table->Edit();
    table->FieldByName(QStringLiteral("Name_"))->SetAsString(QStringLiteral("after"));
    TFilterList changed;
    changed.AddValue(QStringLiteral("Name_"), QString())->Changed = 2;
    // The list is the test's own and reads no record until it is bound to a data set. The table
    // gives it both the present value ("after") and the kept one ("before").
    changed.BindDataSet(table.get());
    EXPECT_TRUE(changed.MatchesRecord());
    table->Cancel();
    table->SetUseOrigValues(false);
    EXPECT_FALSE(table->OrigValues);
}

TEST_F(FilterTableTest, BrowseWholeViewUsesTheFilterText)
{
    for (int i = 1; i <= 4; ++i)
        InsertItem(Db(), i, "n", i, 0, i);
    table->Open();
    table->SetUseQuery(true);
    // The filter is added to a table that is already open and has not scanned for it. The browse
    // query takes its condition from the filters as they stand when it is opened, so it returns
    // just the records with Num_ 2 and 3.
    table->Filters->AddRange(QStringLiteral("Num_"), QStringLiteral("2"), QStringLiteral("3"));
    table->OpenBrowseQuery(BrowseWholeView, true);
    ASSERT_TRUE(table->BrowseQuery->Active());
    EXPECT_EQ(table->BrowseQuery->RecordCount(), 2);
}

TEST_F(FilterTableTest, EmptyRangeSkipsTheWalk)
{
    InsertItem(Db(), 1, "a", 1, 0, 1);
    vesktest::TestDataSetServices services;
    // The services object gives the table its range when the table asks for one. The base class's
    // SetRange puts it on the key, 900 to 901, and with ID 1 as the only record the range holds
    // nothing.
    services.OnSetIndexRange = [](TFilterTable* t) { t->TTable::SetRange({900}, {901}); };
    table->RangeList = QStringList{QStringLiteral("ID_=900")};
    table->SetRangeActive(true);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    int starts = 0;
    table->OnPercentStart = [&](QObject*) { ++starts; };
    table->Open();
    EXPECT_EQ(table->RecNum(), 0);
    // The scan finds the range empty and ends before any progress starts. ScanTime stays 0, which
    // marks the view as not yet scanned.
    EXPECT_EQ(table->ScanTime, 0);
    EXPECT_EQ(starts, 0);
}

TEST_F(FilterTableTest, CountCacheKeepsNonZeroCountsOnly)
{
    table->Open();
    EXPECT_EQ(table->CountRecords(), 0);
    InsertItem(Db(), 1, "a", 1, 0, 1);
    // A cached 0 is never reused.
    EXPECT_EQ(table->CountRecords(), 1);
    InsertItem(Db(), 2, "a", 1, 0, 1);
    EXPECT_EQ(table->CountRecords(), 1); // within 30 seconds: the cached count
    table->ClearCountCache();
    EXPECT_EQ(table->CountRecords(), 2);
    InsertItem(Db(), 3, "a", 1, 0, 1);
    // RefreshData also drops the cached count: the cache holds 2 at this point, and the third
    // record is seen without a call of ClearCountCache.
    table->RefreshData();
    EXPECT_EQ(table->CountRecords(), 3);
}

namespace {

// Counts the statements of the connection that count rows.
int TracedCount(unsigned Kind, void* Count, void* Statement, void*)
{
    // For this kind of event SQLite passes the prepared statement as the third argument. Count is
    // the pointer given when the trace was set up, here the test's counter.
    if (Kind == SQLITE_TRACE_STMT) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(Statement));
        // The text is compared in upper case, so a count written in either case is found. The open
        // bracket keeps columns or tables with COUNT in their names from being taken for one,
        // unless a bracket follows them directly.
        if (sql && QByteArray(sql).toUpper().contains("COUNT("))
            ++*static_cast<int*>(Count);
    }
    return 0;
}

} // namespace

// The scan of a local view walks every record of its range: it counts them on the way and
// runs no count of its own; the range's count is then known without one. An empty table
// still starts no progress.
TEST_F(FilterTableTest, LocalScanCountsTheRangeOnItsWalk)
{
    for (int i = 1; i <= 5; ++i)
        InsertItem(Db(), i, QStringLiteral("n%1").arg(i), i, 0, i);
    // Qt hands out the driver's handle as a QVariant that holds a sqlite3 pointer. data() gives
    // the address of that stored pointer, which is why it is cast to a pointer to a pointer and
    // read once. The handle is good only while this connection stays open.
    sqlite3* handle = *static_cast<sqlite3**>(Db()->Connection().driver()->handle().data());
    int counts = 0;
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, TracedCount, &counts);
    int starts = 0;
    table->OnPercentStart = [&](QObject*) { ++starts; };
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->Filters->AddRange(QStringLiteral("Num_"), QStringLiteral("2"), QStringLiteral("3"));
    table->SetSortOrFilter(true);
    table->Open();
    EXPECT_EQ(ViewIDs(), (std::vector<int>{2, 3}));
    EXPECT_EQ(table->RecNum(), 2);
    // The filter lists two records, but the count is that of the range, 5. As the counter still
    // stands at 0 afterwards, the number came from the scan's walk and not from a statement.
    EXPECT_EQ(table->CountRecords(), 5);
    EXPECT_EQ(counts, 0);
    EXPECT_EQ(starts, 1);

    // A record added since: the next scan counts it.
    InsertItem(Db(), 6, QStringLiteral("n6"), 6, 0, 3);
    table->ScanTable();
    // The new record has Num_ 3 like record 3, so the ID puts it behind. The count below goes from
    // 5 to 6 without a count statement, so the second scan has replaced the number kept from the
    // first.
    EXPECT_EQ(ViewIDs(), (std::vector<int>{2, 3, 6}));
    EXPECT_EQ(table->CountRecords(), 6);
    EXPECT_EQ(counts, 0);

    Db()->Execute(QStringLiteral("DELETE FROM Items"));
    table->ScanTable();
    EXPECT_EQ(table->RecNum(), 0);
    // The two starts are those of the first two scans; the scan of the emptied table adds none.
    // The statement counter is not checked after this, because a kept count of 0 is not reused and
    // CountRecords may have to ask the database.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(table->CountRecords(), 0);
    // The trace holds the address of the local counter, so it has to be taken off before the test
    // returns. The connection may still run statements afterwards.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
}

TEST_F(FilterTableTest, ApplyChangedRecordsDropsAndAddsAtSortedPlace)
{
    for (int i = 1; i <= 5; ++i)
        InsertItem(Db(), i, QStringLiteral("n"), i * 10, 0, i);
    table->Sorts = QStringList{QStringLiteral("Amount_")};
    table->Filters->AddRange(QStringLiteral("Num_"), QString(), QStringLiteral("10"));
    table->Open();
    ASSERT_EQ(ViewIDs(), (std::vector<int>{1, 2, 3, 4, 5}));

    // Another user: record 2 leaves the filter, record 4 moves first, record 7 is new.
    Db()->Execute(QStringLiteral("UPDATE Items SET Num_ = 99 WHERE ID_ = 2"));
    Db()->Execute(QStringLiteral("UPDATE Items SET Amount_ = -1 WHERE ID_ = 4"));
    InsertItem(Db(), 7, "n", 35, 0, 1);
    InsertItem(Db(), 8, "n", 36, 0, 50); // new but filtered out
    // The changed IDs may mean a removal, a move or a new entry, and one call settles them
    // together. By Amount_ the result is 4 (-1), 1 (10), 3 (30), 7 (35), 5 (50): record 2 is
    // dropped, and record 8 is read but fails the filter.
    EXPECT_TRUE(table->ApplyChangedRecords({2, 4, 7, 8}));
    EXPECT_EQ(ViewIDs(), (std::vector<int>{4, 1, 3, 7, 5}));
    EXPECT_EQ(table->RecNum(), 5);
    // A record that no longer exists simply leaves the view.
    Db()->Execute(QStringLiteral("DELETE FROM Items WHERE ID_ = 3"));
    EXPECT_TRUE(table->ApplyChangedRecords({3}));
    EXPECT_EQ(ViewIDs(), (std::vector<int>{4, 1, 7, 5}));
    // An unrelated ID changes nothing.
    EXPECT_FALSE(table->ApplyChangedRecords({1234}));

    // The single-record form gives the same result.
    Db()->Execute(QStringLiteral("UPDATE Items SET Amount_ = 1000 WHERE ID_ = 4"));
    // With Amount_ 1000 record 4 goes from the first place to the last, behind 1 (10), 7 (35) and
    // 5 (50). Its old entry must go, or the ID would be listed twice.
    EXPECT_TRUE(table->RefreshRecord(4));
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 7, 5, 4}));
}

// A batch larger than one read of changed records, with repeated IDs and IDs of records
// that never existed, leaves the view exactly as a new scan would.
TEST_F(FilterTableTest, ApplyChangedRecordsOfALargeBatchMatchesANewScan)
{
    Db()->StartTransaction();
    // The remainders give many equal names and amounts, so places are often decided by the second
    // sort field or the ID. Num_ runs from 0 to 19, and the filter keeps those up to 10.
    for (int i = 1; i <= 700; ++i)
        InsertItem(Db(), i, QStringLiteral("N%1").arg(i % 7), i % 13, 0, i % 20);
    Db()->Commit();
    table->Sorts = QStringList{QStringLiteral("Name_"), QStringLiteral("Amount_")};
    table->Filters->AddRange(QStringLiteral("Num_"), QString(), QStringLiteral("10"));
    table->Open();

    QList<int> changed;
    Db()->StartTransaction();
    for (int i = 3; i <= 700; i += 2) {
        // The new values take records into the filter as well as out of it. For i = 3 they are
        // Num_ 21 % 20 = 1, Amount_ 15 % 11 = 4 and name m3; the small m also puts changed names
        // among others that begin with a capital.
        Db()->Execute(QStringLiteral("UPDATE Items SET Num_ = ?, Amount_ = ?, Name_ = ? WHERE ID_ = ?"),
                      {(i * 7) % 20, (i * 5) % 11, QStringLiteral("m%1").arg(i % 5), i});
        changed << i;
    }
    Db()->Execute(QStringLiteral("DELETE FROM Items WHERE ID_ IN (5, 9)"));
    Db()->Commit();
    // 3 and 9 are now in the list twice, 5000 never existed, and 5 and 9 are deleted. A repeated
    // ID must not add a second entry, and a missing record must not stop the rest of the batch.
    changed << 3 << 5000 << 9;
    EXPECT_TRUE(table->ApplyChangedRecords(changed));
    // The IDs are copied before the next line scans again, since the scan replaces the entries
    // they were read from.
    const std::vector<int> applied = ViewIDs();
    table->SetSortOrFilter(true);
    EXPECT_EQ(applied, ViewIDs());
    EXPECT_EQ(table->RecNum(), int(applied.size()));
}

// Applying changes after the view's sort changed, and after it was closed and opened
// again, orders by the sort and fields of that moment, as a new scan does.
TEST_F(FilterTableTest, ApplyChangedRecordsFollowsANewSortAndReopen)
{
    for (int i = 1; i <= 6; ++i)
        InsertItem(Db(), i, QStringLiteral("N%1").arg(7 - i), i * 10, 0, i);
    table->Sorts = QStringList{QStringLiteral("Amount_")};
    table->SetSortOrFilter(true);
    table->Open();
    Db()->Execute(QStringLiteral("UPDATE Items SET Amount_ = 1 WHERE ID_ = 5"));
    EXPECT_TRUE(table->ApplyChangedRecords({5}));
    EXPECT_EQ(ViewIDs(), (std::vector<int>{5, 1, 2, 3, 4, 6}));

    // Changes one record behind the view's back, applies it, and then holds the result against a
    // full scan. Both the name and the amount change, so an apply that still went by an earlier
    // sort field would put the record elsewhere than the scan does.
    const auto applyMatchesScan = [this](int id, const QString& name) {
        Db()->Execute(QStringLiteral("UPDATE Items SET Name_ = ?, Amount_ = ? WHERE ID_ = ?"), {name, 100 - id, id});
        EXPECT_TRUE(table->ApplyChangedRecords({id}));
        const std::vector<int> applied = ViewIDs();
        table->SetSortOrFilter(true);
        EXPECT_EQ(applied, ViewIDs());
    };
    table->Sorts = QStringList{QStringLiteral("Name_")};
    table->SetSortOrFilter(true);
    // The names run against the IDs, from N6 for record 1 to N1 for record 6, so the new sort
    // turns the order round. Record 5, moved to the front by its amount above, is back at its
    // place by name.
    EXPECT_EQ(ViewIDs(), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    applyMatchesScan(2, QStringLiteral("A"));
    EXPECT_EQ(ViewIDs().front(), 2);

    // Changes were applied before this close. Whatever the table keeps between applies must not
    // refer to the cursor and fields of that time, or record 4, renamed to Z, would not land at
    // the end as the new scan puts it.
    table->Close();
    table->Open();
    applyMatchesScan(4, QStringLiteral("Z"));
    EXPECT_EQ(ViewIDs().back(), 4);
}

// When the table cannot be read, applying changes, moving to a listed record and finding
// an ID raise the error: nothing reports success or "not found", and the view keeps
// every entry.
TEST_F(FilterTableTest, ReadFailuresAreRaisedAndTheViewKeepsItsEntries)
{
    for (int i = 1; i <= 5; ++i)
        InsertItem(Db(), i, QStringLiteral("n"), i * 10, 0, i);
    table->Sorts = QStringList{QStringLiteral("Amount_")};
    table->Filters->AddRange(QStringLiteral("Num_"), QString(), QStringLiteral("10"));
    table->Open();
    ASSERT_EQ(table->RecNum(), 5);

    // Renaming the table makes reads of it fail while its rows stay, so the same view can be tried
    // again after it is named back.
    Db()->Execute(QStringLiteral("ALTER TABLE Items RENAME TO Gone"));
    EXPECT_THROW(table->ApplyChangedRecords({2, 4}), Exception);
    // A failed read must not be taken for a deleted record: that would drop entries 2 and 4 and
    // leave 3. The count is taken again after each of the next two calls for the same reason.
    EXPECT_EQ(table->RecNum(), 5);
    EXPECT_THROW(table->RefreshRecord(3), Exception);
    EXPECT_EQ(table->RecNum(), 5);
    EXPECT_THROW(table->GotoListPosition(3, 1), Exception);
    EXPECT_EQ(table->RecNum(), 5);
    EXPECT_THROW(table->FindKeyInView(QStringLiteral("2")), Exception);
    EXPECT_THROW(table->LocateID(2), Exception);

    // Once the table is back, the same calls work on the kept entries.
    Db()->Execute(QStringLiteral("ALTER TABLE Gone RENAME TO Items"));
    // Entries are counted from 0, so position 3 is the fourth entry, record 4. It can only be
    // found there if the failed calls left the list as it was.
    EXPECT_TRUE(table->GotoListPosition(3, 1));
    EXPECT_EQ(table->FieldByName(QStringLiteral("ID_"))->AsInteger(), 4);
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 2, 3, 4, 5}));
}

// A view not served from the ID list answers ApplyChangedRecords with its refresh: a
// failed refresh is raised, not reported as a change.
TEST_F(FilterTableTest, ApplyChangedRecordsRaisesAFailedRefresh)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, QStringLiteral("n"), i, 0, i);
    table->Open();
    ASSERT_FALSE(table->UsesIDList());
    // The refresh counts as a change even though record 1 is as it was. Callers of an unsorted,
    // unfiltered view thus get true for a refresh that worked.
    EXPECT_TRUE(table->ApplyChangedRecords({1}));
    Db()->Execute(QStringLiteral("ALTER TABLE Items RENAME TO Gone"));
    EXPECT_THROW(table->ApplyChangedRecords({1}), Exception);
}

TEST_F(FilterTableTest, RefreshRecordOnTextKeyedTableDoesNotDuplicate)
{
    TTable t;
    t.SetDatabaseName(dir);
    t.SetTableName(QStringLiteral("Codes"));
    t.FieldDefs().Add(QStringLiteral("Code_"), ftString, 10, true);
    t.FieldDefs().Add(QStringLiteral("Weight_"), ftInteger);
    t.IndexDefs().Add(QString(), QStringLiteral("Code_"), ixPrimary | ixUnique);
    t.CreateTable();
    Db()->Execute(QStringLiteral("INSERT INTO Codes VALUES ('7', 3), ('B', 1), ('C', 2)"));
    TFilterTable codes;
    codes.SetDatabaseName(dir);
    codes.SetTableName(QStringLiteral("Codes"));
    codes.Sorts = QStringList{QStringLiteral("Weight_")};
    codes.SetSortOrFilter(true);
    codes.Open();
    ASSERT_EQ(codes.RecNum(), 3);
    // By Weight_ the view begins as B (1), C (2), 7 (3), so the code "7" is entry 2. The IDs of a
    // text-keyed table are read with IDText.
    EXPECT_EQ(codes.IDText(2), "7");
    Db()->Execute(QStringLiteral("UPDATE Codes SET Weight_ = 0 WHERE Code_ = '7'"));
    // The changed ID comes as the number 7 while the key is the text '7'. The two have to be
    // matched for the old entry to be found; otherwise the record would be added at the front and
    // still stand at the end, making four entries.
    EXPECT_TRUE(codes.ApplyChangedRecords({7}));
    EXPECT_EQ(codes.RecNum(), 3);
    EXPECT_EQ(codes.IDText(0), "7");
}

TEST_F(FilterTableTest, TranslationsShowTextAndAlignLeft)
{
    InsertItem(Db(), 1, "a", 0, 0, 1);
    // The translation lists the texts for the values 0, 1 and so on, one to a line. Num_ 1 is
    // therefore shown as the second, Closed. The field is then aligned as text, to the left,
    // although it holds a number.
    table->Translations = QStringList{QStringLiteral("Num_=Open\r\nClosed")};
    table->Open();
    TField* f = table->FieldByName(QStringLiteral("Num_"));
    EXPECT_EQ(f->DisplayText(), "Closed");
    EXPECT_EQ(f->Alignment(), taLeftJustify);
}

TEST_F(FilterTableTest, NavigationOverTheList)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, "n", i, 0, i);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    table->Open();
    table->First();
    EXPECT_EQ(table->CurrentIndex, 0);
    // Standing on the first entry is not yet the beginning of the file. Bof turns true only when
    // Prior steps in front of it, where CurrentIndex is -1, and Eof likewise only when Next goes
    // beyond the last entry.
    EXPECT_TRUE(table->Bof() == false);
    table->Next();
    EXPECT_EQ(table->CurrentIndex, 1);
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 2);
    // ViewRecNo counts from 1 and CurrentIndex from 0.
    EXPECT_EQ(table->ViewRecNo(), 2);
    table->Next();
    EXPECT_FALSE(table->Eof());
    table->Next();
    EXPECT_TRUE(table->Eof());

    table->First();
    table->Prior();
    EXPECT_EQ(table->CurrentIndex, -1);
    EXPECT_TRUE(table->Bof());

    table->Last();
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 3);
    // The result is the distance moved, with its sign. From entry 2 both steps back can be made,
    // so it is -2.
    EXPECT_EQ(table->MoveBy(-2), -2);
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 1);

    // Another user deletes the record of entry 1: moving to it drops the entry and shows
    // the record of the next one.
    Db()->Execute(QStringLiteral("DELETE FROM Items WHERE ID_ = 2"));
    table->First();
    table->Next();
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 3);
    EXPECT_EQ(table->RecNum(), 2);
}

TEST_F(FilterTableTest, WalkReportsProgressWhileScanningIsSet)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, "n", i, 0, i);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    table->Open();
    int starts = 0, changes = 0, stops = 0;
    table->OnPercentStart = [&](QObject*) { ++starts; };
    table->OnPercentChange = [&](QObject*) { ++changes; };
    table->OnPercentStop = [&](QObject*) { ++stops; };
    // Setting Scanning by hand makes an ordinary walk report progress without a scan of the view.
    // The walk starts it once, reports each of the three records, and at the end stops it and
    // clears the flag itself, so a later walk is silent again.
    table->Scanning = true;
    EXPECT_EQ(ViewIDs().size(), 3u);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(table->Scanning);
}

TEST_F(FilterTableTest, LocateIDOnFilteredOutRecordStaysPut)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, i == 2 ? "out" : "in", i, 0, i);
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("in"))->MatchWhole = true;
    table->Open();
    EXPECT_TRUE(table->LocateID(3));
    // Record 2 exists in the table but fails the filter, so it counts as not found. The cursor
    // must stay on record 3, where the call before left it, and not on the record that was looked
    // up.
    EXPECT_FALSE(table->LocateID(2));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 3);
    EXPECT_FALSE(table->LocateID(77));
}

TEST_F(FilterTableTest, SeekRecordWithAndWithoutFilters)
{
    for (int i = 1; i <= 6; ++i)
        InsertItem(Db(), i, i % 2 ? "odd" : "even", i, 0, i);
    table->Open();
    // As the results show, 0 seeks the first match, 1 the prior, 2 the next and 3 the last.
    // Without filters any record matches, so 3 and 0 go to the ends of the table.
    EXPECT_TRUE(table->SeekRecord(3));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 6);
    EXPECT_TRUE(table->SeekRecord(0));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 1);

    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("even"))->MatchWhole = true;
    int passed = 0;
    table->OnSeekRecord = [&](QObject*, int n) { passed += n; };
    EXPECT_TRUE(table->SeekRecord(0));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 2);
    // The handler is told how many records the search went past. From the start that is record 1
    // alone, as record 2 already matches.
    EXPECT_EQ(passed, 1);
    EXPECT_TRUE(table->SeekRecord(2));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 4);
    EXPECT_TRUE(table->SeekRecord(3));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 6);
    // Record 6 is the last match, so there is no next one. The call answers false, sets SeekFailed
    // and leaves the cursor on record 6, from where the search for the prior match then finds 4.
    EXPECT_FALSE(table->SeekRecord(2));
    EXPECT_TRUE(table->SeekFailed);
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 6);
    EXPECT_TRUE(table->SeekRecord(1));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 4);
}

TEST_F(FilterTableTest, BookmarksSurviveARescan)
{
    for (int i = 1; i <= 5; ++i)
        InsertItem(Db(), i, "n", i, 0, 6 - i);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->SetSortOrFilter(true);
    table->Open();
    table->First();
    table->MoveBy(2);
    std::unique_ptr<TFilterBookMarkRec> mark;
    table->GetFilterBookmark(mark);
    ASSERT_TRUE(mark);
    // The view runs 5, 4, 3, 2, 1, so two steps from the first entry lead to index 2, record 3.
    // Going back to the first entry afterwards makes sure that the bookmark, and not the old
    // position, leads there again.
    EXPECT_EQ(mark->ListIndex, 2);
    table->First();
    EXPECT_TRUE(table->GotoFilterBookmark(mark.get()));
    EXPECT_EQ(table->FieldByName("ID_")->AsInteger(), 3);
    // The pointer is passed by reference and left empty, so the caller cannot go on using a freed
    // bookmark.
    table->FreeFilterBookmark(mark);
    EXPECT_FALSE(mark);
}

TEST_F(FilterTableTest, QueryTwinWalksTheViewInOrder)
{
    for (int i = 1; i <= 4; ++i)
        InsertItem(Db(), i, QStringLiteral("n%1").arg(i), i, 0, 10 - i);
    table->Sorts = QStringList{QStringLiteral("Num_")};
    table->Filters->AddRange(QStringLiteral("Amount_"), QStringLiteral("2"), QStringLiteral("4"));
    table->Open();
    table->SetUseQuery(false);
    TFilterQuery walker;
    walker.SetDatabaseName(dir);
    walker.FilterTable = table.get();
    walker.UseIDList = true;
    // The walker takes the place of the table's own browse query for one call, so that
    // OpenBrowseQuery prepares it with the view's list. It needs the link to the table and
    // UseIDList set before that.
    table->BrowseQuery = &walker;
    table->OpenBrowseQuery(BrowseWholeViewFromStart, true);
    // The walker is a local and ends before the table does, so the table must not keep its
    // address.
    table->BrowseQuery = nullptr;
    ASSERT_TRUE(walker.IDListReady);
    std::vector<int> ids;
    for (walker.First(); !walker.Eof(); walker.Next())
        ids.push_back(walker.FieldByName("ID_")->AsInteger());
    // Amount_ leaves records 2, 3 and 4, and Num_ (8, 7, 6) turns them round. The walker has no
    // SQL text from the test, so this order can only come from the table's list.
    EXPECT_EQ(ids, (std::vector<int>{4, 3, 2}));

    // Not served from an ID list: the walk is that of a plain query.
    walker.IDListReady = false;
    walker.SetSQLText(QStringLiteral("select ID_ from Items order by ID_"));
    walker.Open();
    ids.clear();
    for (walker.First(); !walker.Eof(); walker.Next())
        ids.push_back(walker.FieldByName("ID_")->AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(FilterTableTest, BrowseBackwardFromStartOpensNothing)
{
    for (int i = 1; i <= 3; ++i)
        InsertItem(Db(), i, "n", i, 0, i);
    table->Open();
    table->SetUseQuery(true);
    // BrowseID is where the next window begins. Going back from 0 there is no ID left to show, so
    // the query stays closed. Going forward from the same place opens a window of two records and
    // moves BrowseID to its last ID, 2.
    table->BrowseID = 0;
    table->OpenBrowseQuery(10, false);
    EXPECT_FALSE(table->BrowseQuery->Active());
    table->OpenBrowseQuery(2, true);
    ASSERT_TRUE(table->BrowseQuery->Active());
    EXPECT_EQ(table->BrowseQuery->RecordCount(), 2);
    EXPECT_EQ(table->BrowseID, 2);
}

TEST_F(FilterTableTest, RangeSQLQuotesMasterValues)
{
    // A detail table on a text key: the master's value is written as a quoted literal.
    TTable t;
    t.SetDatabaseName(dir);
    t.SetTableName(QStringLiteral("Lines"));
    t.FieldDefs().Add(QStringLiteral("Owner_"), ftString, 20, true);
    t.FieldDefs().Add(QStringLiteral("Line_"), ftInteger, 0, true);
    t.IndexDefs().Add(QString(), QStringLiteral("Owner_;Line_"), ixPrimary | ixUnique);
    t.CreateTable();
    InsertItem(Db(), 1, QStringLiteral("O'Brien' OR 1=1 --"), 1, 0, 1);
    TTable m2;
    m2.SetDatabaseName(dir);
    m2.SetTableName(QStringLiteral("Items"));
    m2.SetIndexFieldNames(QStringLiteral("Name_"));
    m2.Open();
    TDataSource src;
    src.SetDataSet(&m2);
    TFilterTable detail;
    detail.SetDatabaseName(dir);
    detail.SetTableName(QStringLiteral("Lines"));
    detail.SetIndexFieldNames(QStringLiteral("Owner_;Line_"));
    detail.SetMasterSource(&src);
    // One master field is paired with the first field of the detail's index. The condition
    // therefore names Owner_ only, and Line_ stays free.
    detail.SetMasterFields(QStringLiteral("Name_"));
    QString sql;
    // The master's field at the index field's position gives the value: put Name_ first.
    m2.FieldByName(QStringLiteral("Name_"))->SetIndex(0);
    detail.GetRangeSQL(sql);
    // Each quote inside the name is doubled, so the literal ends at the last quote of the text.
    // The OR and the dashes after O'Brien' remain part of the value compared with Owner_.
    EXPECT_EQ(sql, "Owner_ = 'O''Brien'' OR 1=1 --'");
}

TEST_F(FilterTableTest, ChangePollingWithAnotherProcess)
{
    const QString server = vesktest::newTempDir(QStringLiteral("srv"));
    const QString db = CreateNewServerDirectory(server + QStringLiteral("/s"));
    TFilterTable log;
    log.SetDatabaseName(db);
    log.SetTableName(tnLog);
    TTable chg;
    chg.SetDatabaseName(db);
    chg.SetTableName(tnLogChg);
    log.ChangeTable = &chg;
    log.ChangeFieldName = fn_Change_ID;
    log.Open();
    // A change row with number 1 is there before the first poll, so that the poll has a newest
    // change to learn. It must not report record 100, since last was still 0.
    log.Database()->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES (100, 1)").arg(tnLogChg, fn_ID, fn_Change_ID));
    QList<int> ids;
    int last = 0;
    // The first poll only learns the newest change.
    log.GetChangedRecords(ids, last);
    EXPECT_TRUE(ids.isEmpty());
    EXPECT_EQ(last, 1);

    // The other desktop adds two requests and changes the first one twice.
    QProcess other;
    // The helper is a separate program with a connection of its own, so the polling has to see
    // rows that another process has committed. It writes the change numbers 2 and 4 for request
    // 101 and 3 for request 102.
    other.start(vesktest::helperProgram(QStringLiteral("data"), QStringLiteral("filtertable")),
                {QStringLiteral("changes"), db});
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    log.GetChangedRecords(ids, last);
    // Request 101 changed twice is reported once.
    EXPECT_EQ(ids, (QList<int>{101, 102}));
    EXPECT_EQ(last, 4);
    // The list is emptied so that whatever it holds after the poll comes from that poll. With last
    // at 4 no change is newer, and nothing may be reported.
    ids.clear();
    log.GetChangedRecords(ids, last);
    EXPECT_TRUE(ids.isEmpty());
}

// A view's text that promises more than it holds was cut short or made up: a title count
// above the title lines it holds. It is refused as damaged; whole, the same texts load. A
// view saved sorted or filtered without sorts or filters of its own is whole: the flag
// also tells of the filters the program added for the user who saved it.
TEST_F(FilterTableTest, ViewTextsThatPromiseMoreThanTheyHoldAreDamaged)
{
    struct Case
    {
        const char* name;
        QStringList lines;
        bool damaged;
    };
    const QStringList filters{"[Log:Filters]", "_STATUS.1=Open"};
    const QStringList sorts{"[Log:Sorts]", "_OWNER="};
    // The first title count is the largest int, so it must be held against the lines present
    // before anything is made in that number. In the third case the second title line is empty but
    // there, and so counts as held.
    const Case cases[] = {
        {"a huge title count", {"[Log:Table]", "TitleLines=2147483647", "TitleLine.0=First", "TitleLine.1=Second"}, true},
        {"a title line short", {"[Log:Table]", "TitleLines=3", "TitleLine.0=First", "TitleLine.1=Second"}, true},
        {"every title line", {"[Log:Table]", "TitleLines=2", "TitleLine.0=First", "TitleLine.1="}, false},
        {"sorted or filtered without either", {"[Log:Table]", "SortOrFilter=1", "[Log:Fields]", "_ID=1"}, false},
        {"filtered with its filters", QStringList{"[Log:Table]", "SortOrFilter=1"} + filters, false},
        {"sorted with its sorts", QStringList{"[Log:Table]", "SortOrFilter=1"} + sorts, false},
        {"neither, and not saved so", {"[Log:Table]", "SortOrFilter=0"}, false},
    };
    // With vlmLayout the view is laid over a table that is already open, so one Open serves all
    // the texts. The tests that load with vlmOpenAndLayout start from a table that was never
    // opened.
    table->Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIniMemo memo;
        memo.TextOnly = true;
        memo.Lines = c.lines;
        // Both outcomes are checked against the case: a damaged text that loads fails after the
        // load, and a whole one that is refused fails in the handler. An exception of another kind
        // is not caught here and fails the test.
        try {
            EXPECT_TRUE(table->LoadFromIni(&memo, QStringLiteral("Log"), nullptr, TFilterTable::vlmLayout));
            EXPECT_FALSE(c.damaged) << "loaded";
        } catch (const EDamagedIni& e) {
            EXPECT_TRUE(c.damaged) << e.Message().toStdString();
            EXPECT_EQ(e.Reason(), QStringLiteral("part of it is missing"));
        }
    }
    TIniMemo memo;
    memo.TextOnly = true;
    memo.Lines = QStringList{"[Log:Table]", "TitleLines=2", "TitleLine.0=First", "TitleLine.1=Second"};
    ASSERT_TRUE(table->LoadFromIni(&memo, QStringLiteral("Log"), nullptr, TFilterTable::vlmLayout));
    // Texts with two or three title lines were tried on the same table before. The lines must be
    // exactly those of this text, with nothing left over or added to.
    EXPECT_EQ(table->TitleLines, (QStringList{"First", "Second"}));
}

// A user with a record restriction of their own saves a view without sorts or filters of
// its own: the restriction makes it served filtered, and the file says so. Another user,
// without the restriction, opens it whole and unfiltered; its owner opens it restricted
// again.
TEST_F(FilterTableTest, AViewSavedUnderARestrictionOpensForUsersWithoutOne)
{
    for (int i = 1; i <= 4; ++i)
        InsertItem(Db(), i, QStringLiteral("n%1").arg(i), i, i % 2, i);
    const QString file = dir + QStringLiteral("/restricted.zvl");
    vesktest::TestDataSetServices services;
    TFilterList restriction;
    restriction.IsMergedList = true;
    restriction.AddValue(QStringLiteral("Flag_"), QStringLiteral("1"));
    bool restricted = true;
    // The restriction is given out by address and must outlive the tables that ask for it. The
    // flag is captured by reference, so changing it later is what makes the next table belong to a
    // user with or without the restriction.
    services.OnExtraFilters = [&](TDataSet*) { return restricted ? &restriction : nullptr; };

    table->Open();
    table->Reapply();
    // The table has no sorts or filters of its own; the restriction alone turns the filtered state
    // on. Flag_ is i % 2, which leaves records 1 and 3.
    ASSERT_TRUE(table->SortOrFilter());
    EXPECT_EQ(ViewIDs(), (std::vector<int>{1, 3}));
    {
        TIniMemo ini(file);
        table->SaveToIni(&ini, QStringLiteral("Log"));
    }
    table->Close();
    // The file is read again by a new memo after the block above has ended the one that wrote it.
    // The flag is stored as true although the restriction belongs to the user and not to the view.
    EXPECT_TRUE(TIniMemo(file).ReadBool(QStringLiteral("Log:Table"), QStringLiteral("SortOrFilter"), false));

    restricted = false;
    // Neither database nor table name is set here: both come from the saved view. With the
    // restriction off, the saved flag must not make the table filtered, and all 4 records are
    // shown.
    TFilterTable other;
    {
        TIniMemo ini(file);
        ASSERT_TRUE(other.LoadFromIni(&ini, QStringLiteral("Log"), nullptr, TFilterTable::vlmOpenAndLayout));
    }
    EXPECT_FALSE(other.SortOrFilter());
    EXPECT_EQ(other.RecNum(), 4);
    other.Close();

    restricted = true;
    TFilterTable owner;
    {
        TIniMemo ini(file);
        ASSERT_TRUE(owner.LoadFromIni(&ini, QStringLiteral("Log"), nullptr, TFilterTable::vlmOpenAndLayout));
    }
    EXPECT_TRUE(owner.SortOrFilter());
    EXPECT_EQ(owner.RecNum(), 2);
}

TEST(FilterTableCaptions, FieldNameToCaption)
{
    // Underscores and blanks part the words, runs of them count once, and those at the ends fall
    // away. Each word gets a capital and small letters after it. Desc becomes Description only
    // when it is the whole name, and MI stays in capitals. The sharp s has no single capital in
    // Qt's conversion, so it becomes SS at the start of a word.
    const std::vector<std::pair<QString, QString>> cases = {
        {"_DESC_DATE_", "Desc Date"}, {"Text1_", "Text1"}, {"_ID", "Id"}, {"Desc_", "Description"},
        {"_MI", "MI"}, {"first name", "First Name"}, {"", ""}, {"_", ""}, {"__", ""}, {"_a_", "A"},
        {"nXt__aCTION", "Nxt Action"}, {" lead  space_ ", "Lead Space"}, {"_ID_9x_", "Id 9x"}, {"_Desc_", "Description"},
        {"DESC_X", "Desc X"}, {u"stra\u00dfe_\u00fcber"_qs, u"Stra\u00dfe \u00dcber"_qs},
        {u"\u00dfa_b"_qs, u"SSa B"_qs}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(FieldNameToCaption(in), out) << in.toStdString();
}

TEST_F(FilterTableTest, ViewSaveAndLoadRoundTrip)
{
    const QString file = dir + QStringLiteral("/view.zvl");
    table->Open();
    table->Sorts = QStringList{QStringLiteral("Num_"), QStringLiteral("Name_")};
    table->Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("x"))->MatchWhole = true;
    table->SetTitle(QStringLiteral("My list"));
    // Only the first equals sign parts the name from the value: the file holds the key Num_ with
    // the value 1=5, and loading puts the same line together again.
    table->RangeList = QStringList{QStringLiteral("Num_=1=5")};
    // A field with this tag is left out of the saved field list, as the hidden Flag_ is. The keys
    // read back below therefore lack both Day_ and Flag_.
    table->FieldByName(QStringLiteral("Day_"))->SetTag(0x8000);
    table->FieldByName(QStringLiteral("Flag_"))->SetVisible(false);
    {
        TIniMemo ini(file);
        table->SaveToIni(&ini, QStringLiteral("Log"));
    }
    {
        TIniMemo ini(file);
        QStringList keys;
        ini.ReadSection(QStringLiteral("Log:Fields"), keys);
        EXPECT_EQ(keys, (QStringList{"ID_", "Name_", "Amount_", "Num_"}));
        ini.ReadSection(QStringLiteral("Log:Sorts"), keys);
        EXPECT_EQ(keys, (QStringList{"Num_", "Name_"}));
        EXPECT_EQ(ini.ReadString(QStringLiteral("Log:Table"), QStringLiteral("TableType"), "?"), "0");
        EXPECT_EQ(ini.ReadString(QStringLiteral("Log:Range"), QStringLiteral("Num_"), "?"), "1=5");
        EXPECT_GE(ini.FindSection(QStringLiteral("Log:Filters")), 0);
        EXPECT_GE(ini.FindSection(QStringLiteral("Log:Filters.Detail")), 0);
    }
    // A fields line name=1=caption counts, name=0 does not; a sort on a dropped field is
    // dropped; SortOrFilter saved false loads false.
    {
        TIniMemo ini(file);
        ini.WriteString(QStringLiteral("Log:Fields"), QStringLiteral("Amount_"), QStringLiteral("1=Money"));
        ini.WriteString(QStringLiteral("Log:Fields"), QStringLiteral("Num_"), QStringLiteral("0"));
        ini.WriteString(QStringLiteral("Log:Sorts"), QStringLiteral("Gone_"), QString());
        ini.WriteBool(QStringLiteral("Log:Table"), QStringLiteral("SortOrFilter"), false);
    }
    TFilterTable copy;
    {
        TIniMemo ini(file);
        // The copy gets its table name, title, sorts, range and filters from the file alone. The
        // sorts and the filter are loaded even though the flag keeps them from being applied.
        ASSERT_TRUE(copy.LoadFromIni(&ini, QStringLiteral("Log"), nullptr, TFilterTable::vlmOpenAndLayout));
    }
    EXPECT_TRUE(copy.Active());
    EXPECT_EQ(copy.TableName(), "Items");
    EXPECT_EQ(copy.Sorts, (QStringList{"Num_", "Name_"}));
    EXPECT_FALSE(copy.SortOrFilter());
    EXPECT_EQ(copy.GetTitle(), "My list");
    EXPECT_EQ(copy.RangeList, (QStringList{"Num_=1=5"}));
    EXPECT_EQ(copy.Filters->Count(), 1);
    // The list holds only the fields the file counts as shown. Amount_ stays with its added
    // caption, and Num_, now 0, is left out and hidden.
    EXPECT_EQ(copy.FieldList, (QStringList{"ID_", "Name_", "Amount_"}));
    EXPECT_TRUE(copy.FieldByName(QStringLiteral("Amount_"))->Visible());
    EXPECT_FALSE(copy.FieldByName(QStringLiteral("Num_"))->Visible());

    // Excluded sorts: the section is erased but left empty.
    copy.IniOptions = excludeSorts;
    {
        TIniMemo ini(file);
        // The copy still holds its two sorts, and the file still has them from the save before.
        // Reading the section back empty shows that an excluded part is cleared from the file
        // rather than left at its old state.
        copy.SaveToIni(&ini, QStringLiteral("Log"));
        QStringList keys;
        ini.ReadSection(QStringLiteral("Log:Sorts"), keys);
        EXPECT_TRUE(keys.isEmpty());
    }
    EXPECT_THROW(copy.SaveToIni(nullptr, QStringLiteral("Log")), Exception);

    // A view without a field list shows the simple fields with captions from their names.
    {
        TIniMemo ini(file);
        ini.EraseSection(QStringLiteral("Log:Fields"));
    }
    TFilterTable bare;
    {
        TIniMemo ini(file);
        bare.LoadFromIni(&ini, QStringLiteral("Log"), nullptr, TFilterTable::vlmOpenAndLayout);
    }
    EXPECT_TRUE(bare.FieldList.isEmpty());
    EXPECT_TRUE(bare.FieldByName(QStringLiteral("Num_"))->Visible());
    // The caption Money went with the erased section, so the label is made from the field name:
    // Amount_ gives Amount. Num_ is visible again for the same reason, as nothing in the file
    // hides it any more.
    EXPECT_EQ(bare.FieldByName(QStringLiteral("Amount_"))->DisplayLabel(), "Amount");
}
