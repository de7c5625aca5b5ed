// The local scan that reads rows straight from the engine must list exactly what the scan
// through fields lists: the same records in the same order, for values of every storage
// the file may hold (nulls, empty and non-ASCII texts, numbers stored as text, dates as
// ISO text or day numbers, values that are no number at all). Every row is read and the
// record test alone decides, also on values the layer itself never writes (a text in an
// integer column, an integer beyond 32 bits).
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "platform/db/query.h"
#include "filtertable_fixture.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace filtertabletest;

namespace {

struct Row
{
    int id;
    QVariant name, amount, flag, num, day;
};

} // namespace

TEST(FilterTableReader, ListsWhatTheScanThroughFieldsLists)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("ftr"));
    CreateItemsTable(dir);
    TFilterTable view;
    view.SetDatabaseName(dir);
    view.SetTableName(QStringLiteral("Items"));
    const QVariant null;
    const std::vector<Row> rows = {
        {1, "abc", 1.5, 0, 10, "2024-03-01"},
        {2, null, null, null, null, null},
        {3, "", 0.0, 1, 0, ""},
        {4, "ABC", -2.25, 0, -5, 45352.75},
        {5, QStringLiteral("Ärger"), 1e9, 1, 3, "2024-03-01 12:30:00"},
        {6, QStringLiteral("ärger"), "7.5", 0, "7", "not a date"},
        {7, "abd", "abc", 0, 2.6, 45000},
        {8, QStringLiteral("Zoë"), 3, 1, "x", "2023-12-31 23:59:59.5"},
        {9, "2024-01-02", 1.500001, 0, 10, "2024-02-29"},
        {10, "b", 2, 3000000000LL, 3000000000LL, "12:00:00"},
        {11, "ab", 1.5, 1, 10, QStringLiteral("2024-03-01\u00e9")},
        {12, "Abc", 1.49999, 0, 10, 45352},
    };
    TDatabase* db = view.Database();
    for (const Row& r : rows)
        db->Execute(QStringLiteral("INSERT INTO Items (ID_, Name_, Amount_, Flag_, Num_, Day_) VALUES (?, ?, ?, ?, ?, ?)"),
                    {r.id, r.name, r.amount, r.flag, r.num, r.day});

    struct Case
    {
        QStringList sorts;
        std::function<void(TFilterList&)> filter;
        QStringList dateFields;
    };
    auto value = [](const char* field, const QString& v, bool whole = false, bool matchCase = false, bool negate = false) {
        return [=](TFilterList& f) {
            TFilterItem* it = f.AddValue(QString::fromLatin1(field), v);
            it->MatchWhole = whole;
            it->MatchCase = matchCase;
            it->MatchNot = negate;
        };
    };
    auto range = [](const char* field, const QString& a, const QString& b, bool exStart = false, bool exEnd = false) {
        return [=](TFilterList& f) {
            TFilterItem* it = f.AddRange(QString::fromLatin1(field), a, b);
            it->ExcludeStart = exStart;
            it->ExcludeEnd = exEnd;
        };
    };
    const std::vector<Case> cases = {
        {{"Name_"}, nullptr, {}},
        {{"Name_", "Amount_"}, nullptr, {}},
        {{"Amount_"}, nullptr, {}},
        {{"Flag_", "Num_"}, nullptr, {}},
        {{"Day_"}, nullptr, {}},
        {{"Name_"}, nullptr, {"Name_"}},
        {{}, value("Name_", "abc", true), {}},
        {{"Name_"}, value("Name_", "b"), {}},
        {{"Name_"}, value("Name_", QStringLiteral("ÄR")), {}},
        {{"Name_"}, value("Name_", QStringLiteral("Ärger"), true, true), {}},
        {{"Name_"}, value("Name_", "", false, false, true), {}},
        {{"Num_"}, value("Flag_", "Yes"), {}},
        {{"Num_"}, value("Num_", "10"), {}},
        {{"Num_"}, value("Num_", "3", false, false, true), {}},
        {{"Num_"}, value("Amount_", "1.5"), {}},
        {{"Num_"}, value("Amount_", ""), {}},
        {{"Name_"}, range("Num_", "0", "10"), {}},
        {{"Name_"}, range("Num_", "", "3", true, true), {}},
        {{"Name_"}, range("Amount_", "1.5", "1e9"), {}},
        {{"Name_"}, range("Amount_", "abc", "2"), {}},
        {{"Name_"}, range("Day_", "2024-03-01", "2024-03-01"), {}},
        {{"Name_"}, range("Day_", "", "2024-01-01"), {}},
        {{"Day_"}, range("Name_", "a", "ab"), {}},
        {{"Day_"}, range("Name_", QStringLiteral("Ä"), QStringLiteral("ä")), {}},
        {{"Day_"}, range("Name_", "", "b", false, true), {}},
        {{"Name_"},
         [](TFilterList& f) {
             f.AddValue(QStringLiteral("Flag_"), QStringLiteral("0"));
             f.AddRange(QStringLiteral("Num_"), QStringLiteral("3"), QStringLiteral("10"))->Level = 2;
             f.AddValue(QStringLiteral("Name_"), QStringLiteral("a"))->Level = 2;
             f.AddValue(QStringLiteral("Num_"), QStringLiteral("7"))->Level = 1;
         },
         {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        view.Close();
        view.Filters->Clear();
        view.Sorts = c.sorts;
        view.DateFields = c.dateFields;
        if (c.filter)
            c.filter(*view.Filters);
        view.SetSortOrFilter(true);
        view.Open();
        std::vector<qint64> listed;
        for (int i = 0; i < view.IDList.Count(); ++i)
            listed.push_back(view.IDList.ID(i));
        EXPECT_EQ(listed, ReferenceOrder(view, QStringLiteral("Select * from Items")));
    }
}

// ---------------------------------------------------------------- read-ahead

namespace {

// The Items rows of the read-ahead tests: values of every storage (nulls, texts in number
// columns, dates as text or day numbers) and enough rows for several blocks.
void InsertReadAheadItems(TDatabase* Db)
{
    const QVariant null;
    const QVariantList odd[] = {
        {1, "abc", 1.5, 0, 10, "2024-03-01"},
        {2, null, null, null, null, null},
        {3, "", 0.0, 1, 0, ""},
        {4, "ABC", -2.25, 0, -5, 45352.75},
        {5, QStringLiteral("Ärger"), 1e9, 1, 3, "2024-03-01 12:30:00"},
        {6, "b", "7.5", 0, "7", 45000},
        {7, "abd", 2, 3000000000LL, 3000000000LL, "12:00:00"},
    };
    const QString insert = QStringLiteral("INSERT INTO Items (ID_, Name_, Amount_, Flag_, Num_, Day_) VALUES (?, ?, ?, ?, ?, ?)");
    for (const QVariantList& r : odd)
        Db->Execute(insert, r);
    for (int id = 8; id <= 60; ++id)
        Db->Execute(insert, {id, QStringLiteral("n%1").arg(id * 7 % 23), id * 0.25, id % 2, id % 5 ? QVariant(id) : null,
                             45000 + id});
}

// A view of Items with persistent fields and a calculated one, sorted so that the list
// order is not the key order.
void PrepareReadAheadView(TFilterTable& View, const QString& Dir)
{
    View.SetDatabaseName(Dir);
    View.SetTableName(QStringLiteral("Items"));
    View.CreateField(QStringLiteral("ID_"), ftInteger);
    View.CreateField(QStringLiteral("Name_"), ftString, 20);
    View.CreateField(QStringLiteral("Amount_"), ftFloat);
    View.CreateField(QStringLiteral("Flag_"), ftSmallint);
    View.CreateField(QStringLiteral("Num_"), ftInteger);
    View.CreateField(QStringLiteral("Day_"), ftDate);
    View.CreateField(QStringLiteral("Shown_"), ftString, 40, fkCalculated);
    View.OnCalcFields = [](TDataSet* DataSet) {
        DataSet->FieldByName(QStringLiteral("Shown_"))
            ->SetAsString(DataSet->FieldByName(QStringLiteral("Name_"))->AsString() + QLatin1Char('/')
                          + DataSet->FieldByName(QStringLiteral("ID_"))->AsString());
    };
    View.Sorts = QStringList{QStringLiteral("Name_"), QStringLiteral("Amount_")};
    View.Filters->AddValue(QStringLiteral("Name_"), QStringLiteral("4"))->MatchNot = true;
    View.SetSortOrFilter(true);
    View.Open();
}

// The position and every field of the current record: type, null state and value.
QString RecordText(TFilterTable& View)
{
    QString text = QString::number(View.CurrentIndex);
    for (int i = 0; i < View.FieldCount(); ++i) {
        TField* f = View.Fields(i);
        const QVariant v = f->Value();
        text += QLatin1Char('|') + QString::fromLatin1(v.typeName() ? v.typeName() : "-")
            + (f->IsNull() ? QStringLiteral(":null") : QLatin1Char(':') + v.toString());
    }
    return text;
}

// A walk through the whole view and back, with jumps both ways.
QStringList Walk(TFilterTable& View)
{
    QStringList seen;
    for (View.First(); !View.Eof(); View.Next())
        seen << RecordText(View);
    for (View.Last(); !View.Bof(); View.Prior())
        seen << RecordText(View);
    View.First();
    View.MoveBy(25);
    seen << RecordText(View);
    View.MoveBy(-13);
    seen << RecordText(View);
    View.MoveBy(40);
    seen << RecordText(View);
    return seen;
}

} // namespace

// Records read ahead in blocks are the records read one by one: the same fields, values,
// nulls and calculated fields, forwards, backwards and by jumps, also where a listed
// record was deleted meanwhile (it leaves the list either way).
TEST(FilterTableReader, ReadAheadServesWhatTheRecordByRecordReadGives)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("ftra"));
    CreateItemsTable(dir);
    TFilterTable plain, ahead;
    PrepareReadAheadView(plain, dir);
    InsertReadAheadItems(plain.Database());
    plain.Close();
    plain.Open();
    PrepareReadAheadView(ahead, dir);
    ASSERT_GT(plain.IDList.Count(), 40);
    ASSERT_EQ(plain.IDList.Count(), ahead.IDList.Count());
    // Gone after both lists were built: each walk finds it missing.
    plain.Database()->Execute(QStringLiteral("DELETE FROM Items WHERE ID_ = ?"), {ahead.IDList.ID(20)});

    const QStringList expected = Walk(plain);
    for (const int window : {1, 7, 34}) {
        SCOPED_TRACE(window);
        TFilterReadAheadScope scope(&ahead, window);
        ahead.First();
        if (window > 1) {
            EXPECT_TRUE(ahead.ReadAheadHas(ahead.IDList.ID(1)));
        }
        EXPECT_EQ(Walk(ahead), expected);
    }
    EXPECT_FALSE(ahead.ReadAheadHas(ahead.IDList.ID(0)));
    EXPECT_EQ(ahead.IDList.Count(), plain.IDList.Count());
}

// What was read ahead gives way to changes: the table's own post, and others' changes
// (another table object, plain SQL as another program writes) once the view is refreshed
// or handed the changed IDs, as a record read one by one shows them.
TEST(FilterTableReader, ReadAheadRecordsGiveWayToChanges)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("ftrb"));
    CreateItemsTable(dir);
    TFilterTable view;
    PrepareReadAheadView(view, dir);
    InsertReadAheadItems(view.Database());
    view.Close();
    view.Open();
    TDatabase* db = view.Database();
    const qint64 first = view.IDList.ID(1), second = view.IDList.ID(2), third = view.IDList.ID(3);

    TFilterReadAheadScope scope(&view, 16);
    view.First();
    ASSERT_TRUE(view.ReadAheadHas(first));

    // Another table object on the same table.
    TTable other;
    other.SetDatabaseName(dir);
    other.SetTableName(QStringLiteral("Items"));
    other.Open();
    ASSERT_TRUE(other.FindKey({first}));
    other.Edit();
    other.FieldByName(QStringLiteral("Num_"))->SetAsInteger(-77);
    other.Post();
    view.RefreshData();
    EXPECT_FALSE(view.ReadAheadHas(first));
    view.GotoListPosition(1, 1);
    EXPECT_EQ(view.FieldByName(QStringLiteral("Num_"))->AsInteger(), -77);

    // Plain SQL, then the changed IDs handed over.
    view.GotoListPosition(0, 1);
    ASSERT_TRUE(view.ReadAheadHas(second));
    db->Execute(QStringLiteral("UPDATE Items SET Num_ = ? WHERE ID_ = ?"), {-88, second});
    view.ApplyChangedRecords({int(second)});
    view.GotoListPosition(view.IDList.IndexOfID(second), 1);
    EXPECT_EQ(view.FieldByName(QStringLiteral("Num_"))->AsInteger(), -88);
    EXPECT_EQ(view.FieldByName(QStringLiteral("Shown_"))->AsString(),
              view.FieldByName(QStringLiteral("Name_"))->AsString() + QLatin1Char('/') + QString::number(second));

    // The table's own post.
    const int at = view.IDList.IndexOfID(third);
    view.GotoListPosition(at, 1);
    ASSERT_TRUE(view.ReadAheadHas(third));
    view.Edit();
    view.FieldByName(QStringLiteral("Num_"))->SetAsInteger(-99);
    view.Post();
    EXPECT_FALSE(view.ReadAheadHas(third));
    view.GotoListPosition(0, 1);
    view.GotoListPosition(at, 1);
    EXPECT_EQ(view.FieldByName(QStringLiteral("Num_"))->AsInteger(), -99);
}

// Without a read-ahead scope nothing is kept: another program's change shows at the next
// move, as it always did.
TEST(FilterTableReader, NoReadAheadOutsideItsScope)
{
    const QString dir = vesktest::newTempDir(QStringLiteral("ftrc"));
    CreateItemsTable(dir);
    TFilterTable view;
    PrepareReadAheadView(view, dir);
    InsertReadAheadItems(view.Database());
    view.Close();
    view.Open();
    const qint64 id = view.IDList.ID(1);
    {
        TFilterReadAheadScope scope(&view, 16);
        view.First();
        EXPECT_TRUE(view.ReadAheadHas(id));
    }
    EXPECT_FALSE(view.ReadAheadHas(id));
    view.Database()->Execute(QStringLiteral("UPDATE Items SET Num_ = ? WHERE ID_ = ?"), {-55, id});
    view.Next();
    EXPECT_EQ(view.FieldByName(QStringLiteral("Num_"))->AsInteger(), -55);
}
