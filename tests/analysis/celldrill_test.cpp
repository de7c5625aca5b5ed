// The records behind a crosstab cell, against SQL: for every cell of count, sum, minimum
// and maximum crosstabs over a filtered source with blank labels and fractional values,
// the row-label and totals columns included, the cell list holds exactly the requests an
// equivalent query returns. Then the titles, and labels read by their field's kind.
#include "analysis/celldrill.h"
#include "data/filter/filteritem.h"
#include "data/filter/filterlist.h"
#include "data/filter/filtertable.h"
#include "data/schema/newserverdir.h"
#include "data/schema/schemanames.h"
#include "platform/core/exception.h"
#include "platform/db/database.h"
#include "platform/db/field.h"
#include "platform/db/session.h"
#include "services/analysis/crosstab.h"

#include "fixedlocale.h"
#include "testenv.h"

#include <QSqlQuery>
#include <gtest/gtest.h>
#include <set>

namespace {

// Each test starts from a new server directory with twelve requests and opens source on those
// whose status is Open. Build makes a crosstab of owner by priority over source. Listed and
// Queried then give the ids behind a cell by two separate routes, the filter table and plain SQL,
// so that a test can compare the two sets.
class CellDrillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterSchema();
        dir = CreateNewServerDirectory(vesktest::newTempDir(QStringLiteral("drill")));
        DataDatabaseName = dir;
        results = vesktest::newTempDir(QStringLiteral("results"));
        db = Session().OpenDatabase(dir);
        struct Row
        {
            int id;
            QVariant owner, priority, status, effort;
        };
        // Bound as SQL NULL, which the database keeps apart from the empty string of requests 7
        // and 12. In the crosstab both come under the label "Blank".
        const QVariant null;
        // Requests 8 and 11 are Closed and must stay out of every cell. Request 3 has no effort
        // while request 9 has an effort of 0, so a missing value and a zero can be told apart.
        const Row rows[] = {
            {1, "ANN", "1", "Open", 1.5},      {2, "ANN", "1", "Open", 12.345},
            {3, "ANN", "2", "Open", null},     {4, "BOB", "1", "Open", 12.345},
            {5, "BOB", null, "Open", 3.25},    {6, null, "2", "Open", 2.0},
            {7, "", "1", "Open", 12.345},      {8, "ANN", "2", "Closed", 7.0},
            {9, "BOB", "2", "Open", 0.0},      {10, "CARL", "3", "Open", 12.345},
            {11, "CARL", "3", "Closed", 1.0},  {12, "ANN", "", "Open", 0.125},
        };
        for (const Row& r : rows)
            db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3, %4, %5, %6) VALUES (?, ?, ?, ?, ?)")
                            .arg(tnLog, fn_ID, fn_OWNER, fn_PRIORITY, fn_STATUS, fn_Est_Effort),
                        {r.id, r.owner, r.priority, r.status, r.effort});
        source.SetDatabaseName(dir);
        source.SetTableName(tnLog);
        // Queried repeats this condition as status = 'Open'. Change one and the other has to
        // follow, or the two sets no longer describe the same records.
        source.Filters->AddValue(fn_STATUS, QStringLiteral("Open"))->MatchWhole = true;
        source.SetSortOrFilter(true);
        source.Open();
    }

    std::unique_ptr<TCrosstab> Build(XTabSummaryType Type)
    {
        auto xt = std::make_unique<TCrosstab>();
        xt->SetDatabaseName(results);
        xt->SetSourceDataSet(&source);
        xt->RowFieldName = fn_OWNER;
        xt->SetColumnFieldName(fn_PRIORITY);
        xt->SummaryType = Type;
        xt->SummaryFieldName = Type == xtCount ? QString() : fn_Est_Effort;
        xt->SetOptions(RowTotals);
        // EXPECT, not ASSERT, because a fatal assertion can stand only in a function that returns
        // void. A failed build is reported and the crosstab is still returned.
        EXPECT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        return xt;
    }

    // The requests of the cell list.
    std::set<int> Listed(TFilterTable& List)
    {
        std::set<int> ids;
        // As the cell list window does: the filter applies when there is one.
        List.SetSortOrFilter(List.Filters->Count() > 0);
        List.Open();
        // Gathered in a set because the order of the list plays no part in the comparison.
        for (List.First(); !List.Eof(); List.Next())
            ids.insert(List.FieldByName(fn_ID)->AsInteger());
        List.Close();
        return ids;
    }

    // The same records by SQL.
    std::set<int> Queried(const QString& Where)
    {
        std::set<int> ids;
        QSqlQuery q(db->Connection());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = 'Open' AND (%4)")
                               .arg(fn_ID, tnLog, fn_STATUS, Where)))
            << Where.toStdString();
        while (q.next())
            ids.insert(q.value(0).toInt());
        return ids;
    }

    // Turns a label back into SQL. "Blank" covers both NULL and the empty string, so requests 6
    // and 7 fall into the same owner row. Another label goes between the quotes unchanged and so
    // must hold no apostrophe.
    static QString LabelCondition(const QString& Field, const QString& Label)
    {
        if (Label == QLatin1String("Blank"))
            return QStringLiteral("(%1 IS NULL OR %1 = '')").arg(Field);
        return QStringLiteral("%1 = '%2'").arg(Field, Label);
    }

    // Declared first, so it is constructed before the tables and destroyed after them: the US
    // formats hold for their whole life.
    vesktest::USFormatScope formats;
    QString dir, results;
    TDatabase* db = nullptr;
    TFilterTable source;
};

TEST_F(CellDrillTest, EveryCellListsExactlyTheRecordsOfTheCell)
{
    for (XTabSummaryType type : {xtCount, xtSum, xtMin, xtMax}) {
        auto xt = Build(type);
        const int columns = xt->FieldCount();
        // Count and sum crosstabs end in a totals column; for minimum and maximum the last column
        // is an ordinary priority.
        const bool totals = type == xtCount || type == xtSum;
        int cells = 0, rounded = 0;
        for (xt->First(); !xt->Eof(); xt->Next()) {
            const QString rowLabel = xt->Fields(0)->AsString();
            for (int c = 0; c < columns; ++c) {
                TCrosstabCell cell;
                cell.Column = c;
                cell.ColumnCount = columns;
                cell.RowLabel = rowLabel;
                TField* value = xt->Fields(c);
                // The label column and empty cells go to the other branch, since there is no
                // stored number to look up for them.
                if (c > 0 && !value->IsNull() && (type == xtMin || type == xtMax)) {
                    // The grid rounds; the stored value is exact.
                    cell.CellText = QString::number(value->AsFloat(), 'f', 0);
                    cell.StoredValue = StoredCellValue(xt.get(), c, rowLabel, [](TField* f) { return f->AsString(); });
                    EXPECT_DOUBLE_EQ(cell.StoredValue.toDouble(), value->AsFloat());
                    // Counts the cells where rounding lost something, such as "12" for 12.345.
                    // There the list can be right only through StoredValue.
                    rounded += cell.CellText != value->AsString();
                } else {
                    cell.CellText = c > 0 ? value->AsString() : rowLabel;
                }
                TFilterTable list;
                BuildCellList(xt.get(), cell, &list);

                QStringList where{LabelCondition(fn_OWNER, rowLabel)};
                // The label column and the totals column stand for the whole row, so neither adds
                // a condition on the priority.
                if (c > 0 && !(totals && c == columns - 1))
                    where << LabelCondition(fn_PRIORITY, value->DisplayLabel());
                // A sum lists just the records that have an effort: request 3 is in the count cell
                // of ANN and priority 2 but not in its sum cell. A minimum or maximum lists the
                // records holding that value: for ANN and priority 1 the minimum 1.5 gives request
                // 1, the maximum 12.345 gives request 2. Seventeen digits bring the same double
                // back, so the equality in SQL holds.
                if (type == xtSum || ((type == xtMin || type == xtMax) && (c == 0 || cell.CellText.isEmpty())))
                    where << fn_Est_Effort + QStringLiteral(" IS NOT NULL");
                else if (type == xtMin || type == xtMax)
                    where << QStringLiteral("%1 = %2").arg(fn_Est_Effort, QString::number(value->AsFloat(), 'g', 17));
                const std::set<int> expected = Queried(where.join(QStringLiteral(" AND ")));
                EXPECT_EQ(Listed(list), expected)
                    << "summary " << int(type) << " row " << rowLabel.toStdString() << " column " << c << ": "
                    << list.GetTitle().toStdString();
                // A count cell holds as many records as it lists.
                if (type == xtCount && c > 0 && !value->IsNull())
                    EXPECT_EQ(int(expected.size()), value->AsInteger()) << rowLabel.toStdString() << " " << c;
                ++cells;
            }
        }
        // Without this an empty crosstab would pass, as the loops would compare nothing.
        EXPECT_GT(cells, 12);
        if (type == xtMin || type == xtMax)
            EXPECT_GT(rounded, 0) << "no cell whose text was rounded";
    }
}

TEST_F(CellDrillTest, Titles)
{
    auto count = Build(xtCount);
    auto minimum = Build(xtMin);
    const QString owner = source.FieldByName(fn_OWNER)->DisplayLabel();
    const QString priority = source.FieldByName(fn_PRIORITY)->DisplayLabel();
    const QString effort = source.FieldByName(fn_Est_Effort)->DisplayLabel();
    struct Case
    {
        TCrosstab* xt;
        int column;
        QString row, text, title;
    };
    const int n = count->FieldCount();
    // Starts at 1 because column 0 holds the row labels; -1 means that no column has the label.
    auto columnOf = [](TCrosstab* xt, const QString& Label) {
        for (int i = 1; i < xt->FieldCount(); ++i)
            if (xt->Fields(i)->DisplayLabel() == Label)
                return i;
        return -1;
    };
    const QString label1 = QStringLiteral("1");
    const int priority1 = columnOf(count.get(), label1);
    ASSERT_GT(priority1, 0);
    // The last case uses this column number with the minimum crosstab, so it must mean the same
    // priority in both.
    ASSERT_EQ(columnOf(minimum.get(), label1), priority1);
    const int blank = columnOf(count.get(), QStringLiteral("Blank"));
    ASSERT_GT(blank, 0);
    // A blank label leaves nothing after "is ", and the totals column gives the same title as the
    // row label. The texts agree with the data: ANN has two open requests of priority 1 and four
    // in all.
    const Case cases[] = {
        {count.get(), priority1, "ANN", "2", owner + " is 'ANN' and " + priority + " is '" + label1 + "'"},
        {count.get(), 0, "ANN", "ANN", owner + " is 'ANN'"},
        {count.get(), n - 1, "ANN", "4", owner + " is 'ANN'"},
        {count.get(), 0, "Blank", "Blank", owner + " is "},
        {count.get(), blank, "ANN", "1", owner + " is 'ANN' and " + priority + " is "},
        {minimum.get(), priority1, "BOB", "12.345", owner + " is 'BOB' and " + priority + " is '" + label1 + "' and "
                                                        + effort + " is 12.345"},
    };
    for (const Case& c : cases) {
        TCrosstabCell cell{c.column, c.xt->FieldCount(), c.row, c.text, QVariant()};
        TFilterTable list;
        EXPECT_EQ(BuildCellList(c.xt, cell, &list), c.title);
        EXPECT_EQ(list.TitleLines, QStringList{c.title});
        // The source's filter stays in force, below the drill-down's conditions.
        const int last = list.Filters->Count() - 1;
        // At least one drill-down condition must stand before the status filter, or the comparison
        // with item last - 1 below would have no item to read.
        ASSERT_GE(last, 1);
        EXPECT_EQ(list.Filters->GetItem(last)->FieldName, fn_STATUS);
        EXPECT_EQ(list.Filters->GetItem(last)->Level, list.Filters->GetItem(last - 1)->Level + 1);
        EXPECT_TRUE(list.Sorts.isEmpty());
    }
}

TEST_F(CellDrillTest, LabelsAreReadByTheirFieldsKind)
{
    source.Close();
    source.Open();
    struct Case
    {
        QString field, text, normal;
    };
    // A number is brought to its plain form, "1.50" to "1.5". "Blank" and the empty text pass
    // unconverted even for a number field, and a text field keeps its case and its trailing space.
    const Case cases[] = {
        {fn_Est_Effort, "1.50", "1.5"},
        {fn_Est_Effort, "Blank", "Blank"},
        {fn_Est_Effort, "", ""},
        {fn_OWNER, "ann ", "ann "},
    };
    for (const Case& c : cases) {
        // Set to null for each case, so a field found by the case before cannot satisfy the check.
        TField* field = nullptr;
        QString text = c.text;
        NormalizeCellValue(c.field, &source, field, text);
        EXPECT_EQ(text, c.normal) << c.field.toStdString() << " " << c.text.toStdString();
        EXPECT_EQ(field, source.FindField(c.field));
    }
    TField* field = nullptr;
    QString text = QStringLiteral("many");
    // Text that is neither a number nor a blank label is refused with an exception for a number
    // field.
    EXPECT_THROW(NormalizeCellValue(fn_Est_Effort, &source, field, text), Exception);
}

} // namespace
