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

// The view of the same filter and sorts the way the scan through fields builds it: every
// row of a query over the table, the record test on its fields, the key of its fields.
std::vector<qint64> ReferenceOrder(TFilterTable& View)
{
    TQuery q;
    q.SetDatabaseName(View.DatabaseName());
    q.SetSQLText(QStringLiteral("Select * from Items"));
    q.Open();
    View.Filters->BindDataSet(&q);
    std::vector<std::pair<QByteArray, qint64>> rows;
    for (q.First(); !q.Eof(); q.Next()) {
        if (View.Filters->HasFilters() && !View.Filters->MatchesRecord())
            continue;
        rows.push_back({View.BuildRecordKey(&q), q.FieldByName(QStringLiteral("ID_"))->AsLargeInt()});
    }
    View.Filters->BindDataSet(&View);
    std::sort(rows.begin(), rows.end());
    std::vector<qint64> ids;
    for (const auto& r : rows)
        ids.push_back(r.second);
    return ids;
}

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
        EXPECT_EQ(listed, ReferenceOrder(view));
    }
}
