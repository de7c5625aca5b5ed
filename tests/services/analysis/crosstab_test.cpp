// The crosstab engine on real local tables: counts and summaries, filtered, ranged and
// calculated source views, typed column order, lookup columns, the limits, the refusal
// of a closed source, the last result kept by a failed build, the empty database of the
// private folder whatever an earlier session left there, the shared lock files, the
// view-file round trip, and the same table whether the rows come from the engine or the fields.
#include "services/analysis/crosstab.h"
#include "crosstab_fixture.h"
#include "platform/db/query.h"
#include "valuescope.h"
#include "data/generalroutines.h"
#include "data/inimemo.h"
#include "data/shared/lookupcache.h"
#include "data/shared/revisions.h"
#include "platform/db/lockarea.h"
#include "testdatasetservices.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <tuple>

using namespace crosstabtest;

namespace {

// The result as lines: the labels, then one line per row, cells joined by "|".
QStringList Grid(TCrosstab& X)
{
    QStringList lines, labels;
    for (int i = 0; i < X.FieldCount(); ++i)
        if (X.Fields(i)->Visible())
            labels << X.Fields(i)->DisplayLabel();
    lines << labels.join(QLatin1Char('|'));
    for (X.First(); !X.Eof(); X.Next()) {
        QStringList cells;
        for (int i = 0; i < X.FieldCount(); ++i)
            if (X.Fields(i)->Visible())
                cells << X.Fields(i)->DisplayText();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

// The program's set-up of calculated fields on scan queries, for a calculated "Month_"
// column worked out from the opening date: while it lives, a source view with that column
// is read in one query (SetUp counts the queries set up).
struct TMonthScanQueries
{
    explicit TMonthScanQueries(std::function<void(TDataSet*)> Month)
    {
        Services.OnCalcColumns = [](TDataSet*, QStringList& Names, int) {
            if (Names.contains("Month_", Qt::CaseInsensitive))
                Names << fn_OPEN_DATE;
        };
        Services.OnQueryOpening = [this, Month](const QString&, TQuery* Q) {
            ++SetUp;
            Q->CreateField("Month_", ftString, 7, fkCalculated);
            Q->OnCalcFields = Month;
        };
    }
    int SetUp = 0;
    vesktest::TestDataSetServices Services;
};

class CrosstabTest : public CrosstabFixture
{
protected:
    void SetUp() override
    {
        CrosstabFixture::SetUp();
        xt = std::make_unique<TCrosstab>();
        xt->SetDatabaseName(resultDir);
    }
    void TearDown() override { xt.reset(); }

    void Define(TFilterTable* Source, const QString& Row, const QString& Column, XTabSummaryType Type = xtCount,
                const QString& Summary = QString())
    {
        xt->SetSourceDataSet(Source);
        xt->RowFieldName = Row;
        xt->SetColumnFieldName(Column);
        xt->SummaryType = Type;
        xt->SummaryFieldName = Summary;
    }

    // The requests with a calculated seven-character column "Month_" that Calc works out,
    // opened.
    std::unique_ptr<TFilterTable> OpenWithMonth(std::function<void(TDataSet*)> Calc)
    {
        auto log = std::make_unique<TFilterTable>();
        log->SetDatabaseName(databaseDir);
        log->SetTableName(tnLog);
        RecreateFieldsFromDefs(log.get());
        log->CreateField("Month_", ftString, 7, fkCalculated);
        log->OnCalcFields = std::move(Calc);
        log->Open();
        return log;
    }

    std::unique_ptr<TCrosstab> xt;
};

} // namespace

TEST_F(CrosstabTest, CountsByOwnerAndStatusWithBlanksAndLetterCase)
{
    AddRequest(1, "ANN", "Open");
    AddRequest(2, "ANN", "open");   // one column with "Open": the first text seen
    AddRequest(3, "BOB", "Closed");
    AddRequest(4, "ann", "Closed"); // one row with "ANN"
    AddRequest(5, QString(), "Open"); // no owner: the "Blank" row
    AddRequest(6, "BOB", QString());  // no status: the "Blank" column
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();

    EXPECT_EQ(xt->ColumnValues, (QStringList{"", "Closed", "Open"}));
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Blank|Closed|Open|Totals", "ANN||1|2|3", "BOB|1|1||2",
                                      "Blank|||1|1"}));
    // Column names in the program's form.
    EXPECT_EQ(xt->Fields(1)->FieldName(), "Blank_");
    EXPECT_EQ(xt->Fields(3)->FieldName(), "C2__Open_");
    EXPECT_EQ(xt->TotalsColumn, "Totals_");
    EXPECT_EQ(xt->CountedRecords, 6);
    EXPECT_EQ(xt->MaxColumn, 3); // the Open column holds the largest cell
    EXPECT_TRUE(xt->TableName().startsWith("Xtb"));
    EXPECT_FALSE(log->Scanning);
    EXPECT_EQ(xt->Description(), fn_OWNER + " by " + fn_STATUS);

    // The next build reuses the table name; dropping removes the table.
    const QString name = xt->TableName();
    AddRequest(7, "CY", "Open");
    log->Refresh();
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(xt->TableName(), name);
    EXPECT_EQ(Grid(*xt).size(), 5);
    TCrosstab::DropResultTable(xt.get());
    EXPECT_FALSE(Session().OpenDatabase(resultDir)->TableExists(name));
}

TEST_F(CrosstabTest, EmptySourceGivesRowFieldAndTotalsOnly)
{
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Totals"}));
    EXPECT_EQ(xt->CountedRecords, 0);
    EXPECT_EQ(xt->MaxColumn, -1);
}

TEST_F(CrosstabTest, LargestColumnIsFirstInTextOrderIgnoringCase)
{
    // The columns stand in byte order ("ALP", "Zeta", "al", "alpha"); the column that first
    // reaches the largest cell is found in the order of the column texts with letter case
    // ignored, a text before any longer one it begins ("al", "ALP", "alpha", "Zeta").
    struct Case
    {
        int alCount;
        int maxColumn;
    };
    for (const Case& c : {Case{1, 4}, Case{2, 3}}) {
        SCOPED_TRACE(c.alCount);
        db->Execute(QStringLiteral("DELETE FROM %1").arg(tnLog));
        int id = 0;
        for (const char* status : {"Zeta", "Zeta", "alpha", "alpha", "ALP"})
            AddRequest(++id, "ANN", status);
        for (int i = 0; i < c.alCount; ++i)
            AddRequest(++id, "CY", "al");
        auto log = OpenLog();
        Define(log.get(), fn_OWNER, fn_STATUS);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(xt->ColumnValues, (QStringList{"ALP", "Zeta", "al", "alpha"}));
        EXPECT_EQ(xt->MaxColumn, c.maxColumn);
    }
}

TEST_F(CrosstabTest, ResultRowsStoredAsAPostStoresThem)
{
    // The result rows are written by plain statements unless something watches the posts;
    // both ways store the same values of the same kinds in the same order. Owners beyond
    // ASCII and none, a status with quotes in the column's name, a cell of a blank effort.
    AddRequest(1, "ANN", "Open", 2.5);
    AddRequest(2, QString::fromUtf8("Zoë"), "Say \"hi\"", 4.0);
    AddRequest(3, QString(), "Open", QVariant());
    AddRequest(4, "BOB", QString(), 1.0);
    AddRequest(5, "ann", "Say \"hi\"", 7.25);
    auto log = OpenLog();
    auto stored = [this] {
        QStringList columns;
        for (int i = 0; i < xt->FieldCount(); ++i)
            if (!xt->Fields(i)->Calculated())
                columns << "quote(\"" + xt->Fields(i)->FieldName().replace("\"", "\"\"") + "\")";
        TQuery q;
        q.SetDatabaseName(resultDir);
        q.SetSQLText("SELECT " + columns.join(", ") + " FROM " + xt->TableName() + " ORDER BY rowid");
        q.Open();
        QStringList lines;
        for (; !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i)
                cells << q.Fields(i)->AsString();
            lines << cells.join('|');
        }
        return lines;
    };
    for (XTabSummaryType type : {xtCount, xtSum, xtAverage}) {
        SCOPED_TRACE(int(type));
        Define(log.get(), fn_OWNER, fn_STATUS, type, fn_Est_Effort);
        xt->BlankAsZero = true;
        xt->BeforePost = nullptr;
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        const QStringList direct = stored();
        const QStringList grid = Grid(*xt);
        int posts = 0;
        xt->BeforePost = [&posts](TDataSet*) { ++posts; };
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(posts, 4);
        EXPECT_EQ(stored(), direct);
        EXPECT_EQ(Grid(*xt), grid);
        EXPECT_EQ(direct.size(), 4);
    }
    xt->BeforePost = nullptr;
}

TEST_F(CrosstabTest, SummariesOverANumberField)
{
    AddRequest(1, "ANN", "Open", 2.0);
    AddRequest(2, "ANN", "Open", 4.0);
    AddRequest(3, "ANN", "Closed", QVariant()); // blank effort
    AddRequest(4, "BOB", "Open", 1.5);
    auto log = OpenLog();
    struct Case
    {
        XTabSummaryType type;
        bool blankAsZero;
        QStringList grid;
        int counted;
    };
    const Case cases[] = {
        {xtSum, false, {fn_OWNER + "|Open|Totals", "ANN|6|6", "BOB|1.5|1.5"}, 3},
        {xtSum, true, {fn_OWNER + "|Closed|Open|Totals", "ANN|0|6|6", "BOB||1.5|1.5"}, 4},
        {xtAverage, false, {fn_OWNER + "|Open", "ANN|3", "BOB|1.5"}, 3},
        {xtMin, false, {fn_OWNER + "|Open", "ANN|2", "BOB|1.5"}, 3},
        {xtMax, true, {fn_OWNER + "|Closed|Open", "ANN|0|4", "BOB||1.5"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        Define(log.get(), fn_OWNER, fn_STATUS, c.type, fn_Est_Effort);
        xt->BlankAsZero = c.blankAsZero;
        xt->SetOptions(0);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(Grid(*xt), c.grid);
        EXPECT_EQ(xt->CountedRecords, c.counted);
        EXPECT_EQ(xt->CellType, ftFloat);
    }
    EXPECT_EQ(xt->SummaryCaption(), "Maximum of " + fn_Est_Effort);
}

TEST_F(CrosstabTest, FilteredRangedAndCalculatedSourceViews)
{
    AddRequest(1, "ANN", "Open", 1.0, "High", EncodeDate(2024, 1, 10));
    AddRequest(2, "ANN", "Open", 2.0, "Low", EncodeDate(2024, 1, 20));
    AddRequest(3, "BOB", "Closed", 3.0, "High", EncodeDate(2024, 2, 5));
    AddRequest(4, "BOB", "Open", 4.0, "High", EncodeDate(2024, 3, 1));
    AddRequest(5, "CY", "Open", 5.0, "High", EncodeDate(2024, 3, 2));

    // A filtered view: only High requests.
    {
        auto log = OpenLog();
        log->Filters->AddValue(fn_PRIORITY, "High");
        log->SetSortOrFilter(true);
        Define(log.get(), fn_OWNER, fn_STATUS);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Closed|Open|Totals", "ANN||1|1", "BOB|1|1|2", "CY||1|1"}));
    }
    // A ranged view: the owner index restricted to BOB.
    {
        auto log = OpenLog();
        log->SetIndexName(ix_OWNER_IDX);
        log->TTable::SetRange({"BOB"}, {"BOB"});
        Define(log.get(), fn_OWNER, fn_STATUS);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Closed|Open|Totals", "BOB|1|1|2"}));
        EXPECT_TRUE(log->TTable::RangeActive());
    }
    // A calculated month column: hours per owner and month.
    {
        auto log = OpenWithMonth([](TDataSet* D) {
            D->FieldByName("Month_")->SetAsString(FormatDateTime("yyyy-mm", D->FieldByName(fn_OPEN_DATE)->AsDateTime()));
        });
        Define(log.get(), fn_OWNER, "Month_", xtSum, fn_Est_Effort);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|2024-01|2024-02|2024-03|Totals", "ANN|3|||3",
                                          "BOB||3|4|7", "CY|||5|5"}));

        // With the program's set-up of calculated fields on scan queries the same view is
        // read in one query: the query keeps its data fields beside the calculated one.
        TMonthScanQueries queries([](TDataSet* D) {
            D->FieldByName("Month_")->SetAsString(FormatDateTime("yyyy-mm", D->FieldByName(fn_OPEN_DATE)->AsDateTime()));
        });
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(queries.SetUp, 1);
        EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|2024-01|2024-02|2024-03|Totals", "ANN|3|||3",
                                          "BOB||3|4|7", "CY|||5|5"}));
    }
}

TEST_F(CrosstabTest, CalculatedColumnReadInOneQueryAgreesWithTheWalk)
{
    // Owners in two letter cases, none, and beyond ASCII; a request with no opening date
    // (a blank month); efforts with and without a fraction.
    AddRequest(1, "ANN", "Open", 1.5, "High", EncodeDate(2024, 1, 10) + 0.75);
    AddRequest(2, "ann", "Open", 2, "Low", EncodeDate(2024, 1, 31));
    AddRequest(3, QString(), "Open", 3, "High", EncodeDate(2024, 2, 29));
    AddRequest(4, QString::fromUtf8("Zoë"), "Open", 4, "High", EncodeDate(2023, 12, 31) + 0.999);
    AddRequest(5, QString::fromUtf8("zoë"), "Open", 5, "High", EncodeDate(2024, 2, 1));
    AddRequest(6, "BOB", "Open", 6, "High");
    db->Execute(QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %3 = 6").arg(tnLog, fn_OPEN_DATE, fn_ID));
    auto month = [](TDataSet* D) {
        TField* opened = D->FieldByName(fn_OPEN_DATE);
        D->FieldByName("Month_")->SetAsString(opened->IsNull() ? QString() : FormatDateTime("yyyy-mm", opened->AsDateTime()));
    };
    auto log = OpenWithMonth(month);
    Define(log.get(), fn_OWNER, "Month_", xtSum, fn_Est_Effort);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    const QStringList walked = Grid(*xt);
    EXPECT_EQ(walked, (QStringList{fn_OWNER + "|Blank|2023-12|2024-01|2024-02|Totals", "ANN|||3.5||3.5", "BOB|6||||6",
                                   "Blank||||3|3", QString::fromUtf8("Zoë") + "||4||5|9"}));

    TMonthScanQueries queries(month);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(queries.SetUp, 1);
    EXPECT_EQ(Grid(*xt), walked);
    EXPECT_EQ(xt->CountedRecords, 6);
}

TEST_F(CrosstabTest, CalculationReadingColumnsTheQueryWasNotAskedForAgreesWithTheWalk)
{
    // The calculation reads the request's number, the table's first field, which the
    // program's set-up does not name among the columns it needs, and an owner beyond ASCII;
    // it is worked out once more on the last row after the read has passed it.
    AddRequest(1, "ANN", "Open", 1, "High", EncodeDate(2024, 1, 10));
    AddRequest(2, QString::fromUtf8("Zoë"), "Open", 2, "Low", EncodeDate(2024, 1, 31));
    AddRequest(3, "BOB", "Open", 3, "High", EncodeDate(2024, 2, 29) + 0.5);
    AddRequest(4, "ANN", "Open", 4, "High", EncodeDate(2024, 2, 1));
    AddRequest(5, QString::fromUtf8("Zoë"), "Open", 5, "High", EncodeDate(2024, 3, 2));
    QStringList seen;
    auto band = [&seen](TDataSet* D) {
        const QString text = FormatDateTime("yy-mm", D->FieldByName(fn_OPEN_DATE)->AsDateTime())
                             + (D->FieldByName(fn_ID)->AsInteger() % 2 ? "o" : "e");
        seen << text + " " + D->FieldByName(fn_OWNER)->AsString();
        D->FieldByName("Month_")->SetAsString(text);
    };
    auto log = OpenWithMonth(band);
    Define(log.get(), fn_OWNER, "Month_", xtSum, fn_Est_Effort);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    const QStringList walked = Grid(*xt);
    EXPECT_EQ(walked, (QStringList{fn_OWNER + "|24-01e|24-01o|24-02e|24-02o|24-03o|Totals", "ANN||1|4|||5", "BOB||||3||3",
                                   QString::fromUtf8("Zoë") + "|2||||5|7"}));

    QStringList queried;
    TMonthScanQueries queries([&](TDataSet* D) {
        band(D);
        queried << seen.last();
    });
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(queries.SetUp, 1);
    EXPECT_EQ(Grid(*xt), walked);
    ASSERT_GE(queried.size(), 6);
    EXPECT_EQ(queried.mid(queried.size() - 2), QStringList(2, "24-03o " + QString::fromUtf8("Zoë")));
}

TEST_F(CrosstabTest, CalculatedColumnSumsNumbersOfEveryType)
{
    // A calculated column makes the crosstab walk its source: integer and number
    // summaries, blanks among them, are read as the rows store them.
    CreateJobs();
    AddJob(1, "alpha", 10, 2.5, QVariant(), 0);
    AddJob(2, "Alpha", QVariant(), 1.5, QVariant(), 0);
    AddJob(3, "beta", 7, QVariant(), QVariant(), 0);
    AddJob(4, "beta", -3, 4, QVariant(), 0);
    auto jobs = std::make_unique<TFilterTable>();
    jobs->SetDatabaseName(databaseDir);
    jobs->SetTableName(QStringLiteral("Jobs"));
    RecreateFieldsFromDefs(jobs.get());
    jobs->CreateField("Band_", ftString, 5, fkCalculated);
    jobs->OnCalcFields = [](TDataSet* D) {
        D->FieldByName("Band_")->SetAsString(D->FieldByName("Amt_")->AsFloat() >= 2 ? "High" : "Low");
    };
    jobs->Open();
    struct Case
    {
        QString summary;
        bool blankAsZero;
        QStringList grid;
        int counted;
    };
    const Case cases[] = {
        {"Num_", true, {"Name_|High|Low|Totals", "alpha|10|0|10", "beta|-3|7|4"}, 4},
        {"Num_", false, {"Name_|High|Low|Totals", "alpha|10||10", "beta|-3|7|4"}, 3},
        {"Amt_", false, {"Name_|High|Low|Totals", "alpha|2.5|1.5|4", "beta|4||4"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary.toStdString());
        Define(jobs.get(), "Name_", "Band_", xtSum, c.summary);
        xt->BlankAsZero = c.blankAsZero;
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(Grid(*xt), c.grid);
        EXPECT_EQ(xt->CountedRecords, c.counted);
    }
}

TEST_F(CrosstabTest, ColumnsInTypedOrder)
{
    CreateJobs();
    FieldTypeScope duration(QStringLiteral("Jobs"), QStringLiteral("Time_"), ftTime);
    AddJob(1, "alpha", 10, 2.5, QDate(2024, 3, 1), 1.5 / 24);
    AddJob(2, "Zeta", 9, 10.0, QDate(2024, 1, 15), 10.0 / 24);
    AddJob(3, "beta", 0, -1.0, QDate(2023, 12, 31), 0.25 / 24);
    AddJob(4, "Alpha", QVariant(), 2.5, QDate(2024, 3, 1), 1.5 / 24);
    auto jobs = OpenJobs();
    struct Case
    {
        QString column;
        QStringList order;
    };
    const Case cases[] = {
        {"Num_", {"0", "9", "10"}},                         // a blank integer is 0
        {"Amt_", {"-1", "2.5", "10"}},
        {"Day_", {"12/31/2023", "1/15/2024", "3/1/2024"}},
        {"Time_", {"0:15", "1:30", "10:00"}},
        {"Name_", {"Zeta", "alpha", "beta"}},               // byte order; "Alpha" joins "alpha"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column.toStdString());
        Define(jobs.get(), "ID_", c.column);
        ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
        EXPECT_EQ(xt->ColumnValues, c.order);
        QStringList labels;
        for (int i = 1; i <= c.order.size(); ++i)
            labels << xt->Fields(i)->DisplayLabel();
        EXPECT_EQ(labels, c.order);
    }
    // Date and duration columns are named by their day numbers.
    Define(jobs.get(), "Name_", "Day_");
    ASSERT_TRUE(xt->Build());
    EXPECT_EQ(xt->Fields(1)->FieldName(), "C0__" + QString::number(qint64(EncodeDate(2023, 12, 31))) + "_");
    // A duration row field keeps its kind in the result.
    Define(jobs.get(), "Time_", "Name_", xtSum, "Time_");
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(ZorvTables().GetFieldType(xt->Fields(0)), ftTime);
    EXPECT_EQ(xt->TotalsColumn, "Total_Time_");
    QStringList rows;
    for (xt->First(); !xt->Eof(); xt->Next())
        rows << FormatHoursMinutes(xt->Fields(0)->AsFloat());
    EXPECT_EQ(rows, (QStringList{"0:15", "1:30", "10:00"}));
}

TEST_F(CrosstabTest, EngineRowsAndFieldsGiveTheSameCrosstab)
{
    // A plain local source is read from the engine's rows; a record-entries hook that
    // leaves every record to the normal path makes the build walk the source's fields.
    // Both must give the same table, for stored values of another kind than the column's
    // too (which SQLite keeps as given).
    CreateJobs();
    FieldTypeScope duration(QStringLiteral("Jobs"), QStringLiteral("Time_"), ftTime);
    AddJob(1, QString::fromUtf8("Été"), 10, 2.5, QDate(2024, 3, 1), 1.5 / 24);
    AddJob(2, QString::fromUtf8("été"), "12", "3.25", "", QVariant());
    AddJob(3, QVariant(), QVariant(), QVariant(), 45000.75, 0.5);
    AddJob(4, "  ", 7.6, "abc", "2024-01-15 10:30:00", 10.0 / 24);
    AddJob(5, 42, 9, 1, QDate(2024, 3, 1), 1.5 / 24);
    AddJob(6, "Zeta", -4, -1.5, QDate(2023, 12, 31), "0.25");
    struct Case
    {
        QString row, column;
        XTabSummaryType type;
        QString summary;
        bool blankAsZero;
        QString filter;   // a value of Name_ the source shows only
        QString totalsRow;
    };
    const Case cases[] = {
        {"Name_", "Num_", xtCount, "", false, "", ""},
        {"Num_", "Day_", xtSum, "Amt_", false, "", ""},
        {"Day_", "Name_", xtAverage, "Num_", true, "", ""},
        {"Time_", "Amt_", xtMax, "Time_", false, "", ""},
        {"Name_", "Time_", xtSum, "Amt_", true, "", "All"},
        {"Day_", "Num_", xtCount, "", false, QString::fromUtf8("été"), ""},
        {"Amt_", "Name_", xtMin, "Num_", false, "Zeta", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.row + " x " + c.column).toStdString());
        auto jobs = OpenJobs();
        if (!c.filter.isEmpty()) {
            jobs->Filters->AddValue("Name_", c.filter);
            jobs->SetSortOrFilter(true);
        }
        struct Built
        {
            QStringList grid, columns;
            int counted, maxColumn;
        };
        auto build = [&](bool throughFields) {
            Define(jobs.get(), c.row, c.column, c.type, c.summary);
            xt->BlankAsZero = c.blankAsZero;
            xt->SetTotalsRow(c.totalsRow);
            xt->SetOptions(c.totalsRow.isEmpty() ? MakeAllColumns : (MakeAllColumns | ColumnTotals));
            if (throughFields)
                xt->GetRecordEntries = [](void*, TField*, TField*, TField*, std::vector<QVariantList>&) { return false; };
            else
                xt->GetRecordEntries = nullptr;
            EXPECT_TRUE(xt->Build()) << xt->BuildError.toStdString();
            return Built{Grid(*xt), xt->ColumnValues, xt->CountedRecords, xt->MaxColumn};
        };
        const Built engine = build(false), fields = build(true);
        EXPECT_EQ(engine.grid, fields.grid);
        EXPECT_EQ(engine.columns, fields.columns);
        EXPECT_EQ(engine.counted, fields.counted);
        EXPECT_EQ(engine.maxColumn, fields.maxColumn);
        EXPECT_GT(engine.counted, 0);
    }
}

TEST_F(CrosstabTest, DateColumnsFromStoredTextsGroupByDayAsTheFieldWalkDoes)
{
    // Dates stored as texts in the usual form key by their date part on the engine's rows;
    // every other form, and days before 1900 (whose day is not their date part once they
    // carry a time), as stored. The table must be the field walk's, as rows and as columns.
    CreateJobs();
    const QVariant days[] = {
        "2024-01-15 10:30:00", "2024-01-15 23:59:59", "2024-01-15", "2024-01-15T08:00:00",
        "2024-01-15 10:30:00.500", "1899-12-29 06:00:00", "1899-12-29", "1899-12-30 12:00:00",
        "1850-06-01 18:00:00", "1900-03-01 00:00:00", "2024-02-29 12:00:00", "2023-02-28 12:00:00",
        "", QVariant(), 45306.5, "2024-01-16 00:00:00",
    };
    int id = 0;
    for (const QVariant& day : days) {
        ++id;
        AddJob(id, id % 2 ? "A" : "B", id, 1.0, day, QVariant());
    }
    for (const auto& [row, column] : {std::pair<QString, QString>{"Name_", "Day_"}, {"Day_", "Name_"}}) {
        SCOPED_TRACE((row + " x " + column).toStdString());
        auto jobs = OpenJobs();
        auto build = [&](bool throughFields) {
            Define(jobs.get(), row, column, xtSum, "Num_");
            if (throughFields)
                xt->GetRecordEntries = [](void*, TField*, TField*, TField*, std::vector<QVariantList>&) { return false; };
            else
                xt->GetRecordEntries = nullptr;
            EXPECT_TRUE(xt->Build()) << xt->BuildError.toStdString();
            return std::make_tuple(Grid(*xt), xt->ColumnValues, xt->CountedRecords, xt->MaxColumn);
        };
        const auto engine = build(false);
        EXPECT_EQ(engine, build(true));
        // Nine days and the blank: the six of 2024-01-15 together, 1899-12-28 and 1899-12-29 apart.
        EXPECT_EQ(std::get<0>(engine).size(), row == "Day_" ? 11 : 3);
    }
}

TEST_F(CrosstabTest, ManyDistinctValuesFromTheEngineMatchTheFieldWalk)
{
    // Enough rows, columns and cells that the engine read's value and cell tables grow
    // several times; long and short texts, one text in two letter cases, and one number
    // stored both as a number and as its text.
    CreateJobs();
    db->StartTransaction();
    for (int i = 0; i < 900; ++i) {
        const int customer = i % 70;
        const QString name = (i % 9 == 0 ? QStringLiteral("CUSTOMER number %1") : QStringLiteral("Customer number %1"))
                                 .arg(customer);
        const QVariant num = i % 5 == 0 ? QVariant(QString::number(i % 41)) : QVariant(i % 41);
        AddJob(i + 1, customer < 10 ? QVariant(QString::number(customer)) : QVariant(name), num, i % 13,
               QVariant(), QVariant());
    }
    db->Commit();
    auto jobs = OpenJobs();
    for (const bool sum : {false, true}) {
        SCOPED_TRACE(sum ? "sum" : "count");
        auto build = [&](bool throughFields) {
            Define(jobs.get(), "Name_", "Num_", sum ? xtSum : xtCount, sum ? "Amt_" : "");
            if (throughFields)
                xt->GetRecordEntries = [](void*, TField*, TField*, TField*, std::vector<QVariantList>&) { return false; };
            else
                xt->GetRecordEntries = nullptr;
            EXPECT_TRUE(xt->Build()) << xt->BuildError.toStdString();
            return std::make_tuple(Grid(*xt), xt->ColumnValues, xt->CountedRecords, xt->MaxColumn);
        };
        const auto engine = build(false), fields = build(true);
        EXPECT_EQ(engine, fields);
        EXPECT_EQ(std::get<0>(engine).size(), 71);   // the labels and 70 customers
        EXPECT_EQ(std::get<1>(engine).size(), 41);
        EXPECT_EQ(std::get<2>(engine), 900);
        // Every record is in its cell: the row totals add up to all of them.
        double total = 0;
        for (const QString& line : std::get<0>(engine).mid(1))
            total += line.section(QLatin1Char('|'), -1).toDouble();
        double amounts = 0;
        for (int i = 0; i < 900; ++i)
            amounts += i % 13;
        EXPECT_DOUBLE_EQ(total, sum ? amounts : 900);
    }
}

TEST_F(CrosstabTest, TooManyColumnsFailsTheBuild)
{
    CreateJobs();
    db->StartTransaction();
    for (int i = 0; i < 256; ++i)
        AddJob(i + 1, QStringLiteral("N%1").arg(i, 3, 10, QLatin1Char('0')), i, 0, QVariant(), QVariant());
    db->Commit();
    auto jobs = OpenJobs();
    Define(jobs.get(), "Name_", "Num_");
    EXPECT_FALSE(xt->Build());
    EXPECT_EQ(xt->BuildError, "Maximum of 255 columns exceeded. Attempted to create 256 columns.");
    EXPECT_FALSE(jobs->Scanning);
    EXPECT_FALSE(xt->Active());
    // A missing field fails the same way.
    Define(jobs.get(), "Name_", "Nothing_");
    EXPECT_FALSE(xt->Build());
    EXPECT_TRUE(xt->BuildError.contains("Nothing_"));
}

TEST_F(CrosstabTest, ClosedSourceIsRefusedBeforeAnythingChanges)
{
    AddRequest(1, "ANN", "Open");
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    ASSERT_TRUE(xt->Build());
    int sourceProgress = 0;
    log->OnPercentChange = [&](QObject*) { ++sourceProgress; };
    log->Close();
    EXPECT_THROW(
        {
            try {
                xt->Build();
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Inactive source table");
                throw;
            }
        },
        Exception);
    EXPECT_FALSE(log->Scanning);
    EXPECT_TRUE(log->OnPercentChange); // the source's own handler is still there
    EXPECT_TRUE(xt->Active());         // the last result stays
    EXPECT_EQ(Grid(*xt).size(), 2);
}

TEST_F(CrosstabTest, FailedBuildKeepsTheLastResultTable)
{
    // The old table's removal, the new table and its rows are one transaction: a build
    // that fails while filling leaves the last result as it was, and nothing open.
    AddRequest(1, "ANN", "Open");
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    const QString name = xt->TableName();
    AddRequest(2, "BOB", "Closed");
    log->Refresh();
    xt->OnCalcFields = [](TDataSet*) { throw Exception(QStringLiteral("The totals cannot be worked out")); };
    EXPECT_FALSE(xt->Build());
    EXPECT_EQ(xt->BuildError, "The totals cannot be worked out");
    EXPECT_FALSE(xt->Active());
    TDatabase* results = Session().OpenDatabase(resultDir);
    EXPECT_FALSE(results->InTransaction());
    ASSERT_TRUE(results->TableExists(name));
    TTable last;
    last.SetDatabaseName(resultDir);
    last.SetTableName(name);
    last.Open();
    EXPECT_EQ(last.RecordCount(), 1);
    EXPECT_EQ(last.FieldByName(fn_OWNER)->AsString(), "ANN");
    last.Close();

    xt->OnCalcFields = nullptr;
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(xt->TableName(), name);
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Closed|Open|Totals", "ANN||1|1", "BOB|1||1"}));
}

// A crosstab in the session's private folder starts from an empty database, whatever an
// earlier session left in that folder: its tables are not there, and a file left damaged
// (garbage over its pages, or cut short in its first page) is never read.
TEST_F(CrosstabTest, ThePrivateFolderStartsEmptyWhateverAnEarlierSessionLeft)
{
    AddRequest(1, "ANN", "Open");
    AddRequest(2, "BOB", "Closed");
    AddRequest(3, "ANN", "Closed");
    auto log = OpenLog();
    struct TRestore
    {
        QString Dir = Session().PrivateDir();
        ~TRestore() { Session().SetPrivateDir(Dir); }
    } restore;
    const QList<std::pair<const char*, std::function<void(QFile&)>>> leftBehind = {
        {"sound", [](QFile&) {}},
        {"garbage", [](QFile& F) {
             ASSERT_TRUE(F.open(QIODevice::ReadWrite));
             const qint64 size = F.size();
             ASSERT_GT(size, 8192);
             QByteArray junk(size - 100, '\0');
             for (qsizetype i = 0; i < junk.size(); ++i)
                 junk[i] = char((i * 131 + 7) % 251);
             F.seek(100);
             F.write(junk);
             F.close();
         }},
        {"cut short", [](QFile& F) { ASSERT_TRUE(F.resize(3000)); }},
    };
    int n = 0;
    for (const auto& [kind, damage] : leftBehind) {
        SCOPED_TRACE(kind);
        const QString privateDir = vesktest::newTempDir(QStringLiteral("private"));
        {
            // An earlier session's crosstab database in that folder, left as it was.
            TDatabase earlier;
            earlier.SetDatabaseName(QStringLiteral("EarlierSession%1").arg(++n));
            earlier.SetDirectory(privateDir);
            earlier.Open();
            earlier.Execute(QStringLiteral("CREATE TABLE Leftover (K INTEGER PRIMARY KEY, T TEXT)"));
            earlier.StartTransaction();
            for (int i = 0; i < 200; ++i)
                earlier.Execute(QStringLiteral("INSERT INTO Leftover VALUES (?, ?)"), {i, QString(200, QLatin1Char('x'))});
            earlier.Commit();
            earlier.Close();
        }
        QFile file(QDir(privateDir).filePath(QLatin1String(LocalDatabaseFileName)));
        ASSERT_TRUE(file.exists());
        damage(file);
        if (::testing::Test::HasFatalFailure())
            return;

        Session().SetPrivateDir(privateDir);
        TCrosstab x;
        x.SetDatabaseName(privateDir);
        x.SetSourceDataSet(log.get());
        x.RowFieldName = fn_OWNER;
        x.SetColumnFieldName(fn_STATUS);
        if (!x.Build()) {
            ADD_FAILURE() << x.BuildError.toStdString();
            continue;
        }
        EXPECT_EQ(Grid(x), (QStringList{fn_OWNER + "|Closed|Open|Totals", "ANN|1|1|2", "BOB|1||1"}));
        EXPECT_FALSE(x.Database()->TableExists(QStringLiteral("Leftover")));
        // The next build in the same session finds its own table again.
        const QString name = x.TableName();
        ASSERT_TRUE(x.Build()) << x.BuildError.toStdString();
        EXPECT_EQ(x.TableName(), name);
        EXPECT_EQ(Grid(x).size(), 3);
        TCrosstab::DropResultTable(&x);
    }
}

TEST_F(CrosstabTest, BuildLeavesTheSharedLockFilesAlone)
{
    AddRequest(1, "ANN", "Open");
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    ASSERT_TRUE(xt->Build());
    // Another user works in the result directory: its lock files must survive a build.
    TTable other;
    other.SetDatabaseName(resultDir);
    other.SetTableName(xt->TableName());
    other.Open();
    auto files = [this] {
        QStringList list;
        QDirIterator it(resultDir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            list << it.next();
        list.sort();
        return list;
    };
    const QStringList before = files();
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    for (const QString& f : before)
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(other.Active());
}

TEST_F(CrosstabTest, LookupColumnsAndTheBlankRowOfZeros)
{
    AddRequest(1, "ANN", "Open", 2.0);
    db->Execute(QStringLiteral("INSERT INTO %1 (%2, %3) VALUES ('Open', 0), ('Waiting', 0), ('Gone', 1)")
                    .arg(tnStatus, fn_STATUS, fn_Inactive));
    TZorvRevisions revisions;
    revisions.DatabaseName = databaseDir;
    TZorvLookupCache cache;
    cache.Database = db;
    cache.Revisions = &revisions;
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    xt->FindTableCache = [&](const QString& Table, const QString& Field) -> TZorvTableCache* {
        return Field == fn_STATUS ? cache.GetTableCache(tnStatus) : nullptr;
    };
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    // Active lookup values without data appear as empty columns, with the blank column.
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Blank|Open|Waiting|Totals", "ANN||1||1"}));
    // Under a sum the added columns write 0 into the row of the empty value.
    xt->SummaryType = xtSum;
    xt->SummaryFieldName = fn_Est_Effort;
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Blank|Open|Waiting|Totals", "ANN||2||2", "Blank|0||0|0"}));
}

TEST_F(CrosstabTest, ColumnTotalsRowAndColumnNames)
{
    AddRequest(1, "ANN", "Open");
    AddRequest(2, "BOB", "Closed");
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    xt->SetOptions(ColumnTotals);
    xt->SetTotalsRow("ZZ All");
    ASSERT_TRUE(xt->Build()) << xt->BuildError.toStdString();
    EXPECT_EQ(Grid(*xt), (QStringList{fn_OWNER + "|Closed|Open|Totals", "ANN||1|1", "BOB|1||1", "ZZ All|1|1|2"}));
    // Kept names: only those columns, in that order.
    xt->ColumnNames = QStringList{fn_OWNER.chopped(1), "C1__Open", "C0__Closed"};
    ASSERT_TRUE(xt->Build());
    EXPECT_EQ(Grid(*xt).first(), fn_OWNER + "|Open|Closed");
}

TEST_F(CrosstabTest, ViewFileRoundTrip)
{
    AddRequest(1, "ANN", "Open");
    AddRequest(2, "BOB", "Closed");
    auto log = OpenLog();
    Define(log.get(), fn_OWNER, fn_STATUS);
    xt->SetOptions(RowTotals);
    ASSERT_TRUE(xt->Build());
    const QString file = QDir(vesktest::newTempDir()).filePath("view.vlf");
    {
        TIniMemo memo(file);
        xt->SaveToIni(&memo);
    }
    TIniMemo memo(file);
    EXPECT_EQ(memo.ReadString("Crosstab", "RowField", ""), fn_OWNER);
    EXPECT_FALSE(memo.ReadBool("Crosstab", "MakeAllColumns", true));
    TCrosstab copy;
    copy.SetDatabaseName(resultDir);
    ASSERT_TRUE(copy.LoadFromIni(&memo, nullptr));
    EXPECT_EQ(copy.Options(), XTabOptions(RowTotals));
    EXPECT_EQ(Grid(copy), Grid(*xt));
    EXPECT_NE(copy.TableName(), xt->TableName());

    // A view file without the option keys loads with all three options.
    memo.EraseSection("Crosstab");
    memo.WriteString("Crosstab", "ColField", fn_STATUS);
    memo.WriteString("Crosstab", "RowField", fn_OWNER);
    TCrosstab old;
    old.SetDatabaseName(resultDir);
    ASSERT_TRUE(old.LoadFromIni(&memo, nullptr));
    EXPECT_EQ(old.Options(), XTabOptions(MakeAllColumns | RowTotals | ColumnTotals));
}
