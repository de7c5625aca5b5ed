// CSV export read back by a real CSV parser (Python's csv module): every value equal,
// under a locale with "," as decimal separator; the file's bytes (UTF-8 without BOM,
// CR LF); hidden and memo columns; an empty table; a crosstab result.
#include "services/analysis/crosstab.h"
#include "services/analysis/csvexport.h"
#include "crosstab_fixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

using namespace crosstabtest;

namespace {

// The rows of a CSV file as Python's csv module reads them.
QList<QStringList> ParseCSV(const QString& File)
{
    // The parser is a separate program, so a quoting mistake in the writer can't be hidden by the
    // same mistake in a reader written here. A missing python3 fails the expectations below.
    QProcess py;
    // newline='' hands line breaks to the csv module untouched; without it Python would turn the
    // CR LF inside a quoted cell into a bare LF, and "line\r\nbreak" would not compare equal.
    // json.dumps writes non-ASCII letters as escapes, so the output doesn't depend on the
    // console's encoding.
    py.start(QStringLiteral("python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import csv,json,sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                             "    print(json.dumps(list(csv.reader(f))))\n"),
              File});
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure
    // the output holds no valid JSON, the document has no array and the caller gets an empty list.
    EXPECT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    QList<QStringList> rows;
    for (const QJsonValue& row : QJsonDocument::fromJson(py.readAllStandardOutput()).array()) {
        QStringList cells;
        // csv.reader gives each cell as a string, numbers too, so toString() loses nothing.
        for (const QJsonValue& c : row.toArray())
            cells << c.toString();
        rows << cells;
    }
    return rows;
}

// Each test gets the crosstab fixture's database and a path for the export in a fresh directory.
class CsvExportTest : public CrosstabFixture
{
protected:
    void SetUp() override
    {
        // Comes before the separators are set, so that nothing in the base setup can overwrite
        // them.
        CrosstabFixture::SetUp();
        // A desktop that writes "1.234,5": the file must not.
        FormatSettings.DecimalSeparator = QLatin1Char(',');
        FormatSettings.ThousandSeparator = QLatin1Char('.');
        // Only the path is made here; the file doesn't exist until a test or the writer creates
        // it.
        file = QDir(vesktest::newTempDir()).filePath("list.csv");
    }
    QString file;
};

} // namespace

TEST_F(CsvExportTest, EveryValueReadsBackEqual)
{
    CreateJobs();
    // Declared before the table is opened. With Time_ treated as ftTime, the stored fraction of a
    // day is written as a duration: 1.5 / 24 becomes 1:30.
    FieldTypeScope duration(QStringLiteral("Jobs"), QStringLiteral("Time_"), ftTime);
    // The name holds quotes, a comma and non-ASCII letters, which test quoting, separators and
    // encoding in one cell.
    AddJob(1, QString::fromUtf8("Printer \"B\", floor 2 — café"), 1234567, 1234.5, QDate(2024, 3, 1), 1.5 / 24, "memo");
    // A row of nulls apart from the ID and a negative amount: a null must give an empty cell, not
    // 0 or a zero date.
    AddJob(2, QVariant(), QVariant(), -0.25, QVariant(), QVariant(), QVariant());
    auto jobs = OpenJobs();
    jobs->FieldByName("Name_")->SetDisplayLabel("Title \"short\"");
    // A hidden field is left out altogether, header included, while the memo keeps its place.
    // Seven fields thus give six columns.
    jobs->FieldByName("Num_")->SetVisible(false);
    // The memo sits between written columns: an empty column.
    jobs->FieldByName("Note_")->SetIndex(2);
    ASSERT_TRUE(WriteTableCSV(jobs.get(), file));

    const QList<QStringList> rows = ParseCSV(file);
    ASSERT_EQ(rows.size(), 3);
    // The header takes the display label, here for Name_, and the field name where no label was
    // set. The memo's header is empty like its cells.
    EXPECT_EQ(rows[0], (QStringList{"ID_", "Title \"short\"", "", "Amt_", "Day_", "Time_"}));
    EXPECT_EQ(rows[1], (QStringList{"1", QString::fromUtf8("Printer \"B\", floor 2 — café"), "", "1234.5", "3/1/2024", "1:30"}));
    EXPECT_EQ(rows[2], (QStringList{"2", "", "", "-0.25", "", ""}));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    // Parsing can't show how a cell was quoted, so the raw bytes are compared: headers stand in
    // quotes, inner quotes are doubled, and the memo column is nothing between two commas.
    EXPECT_TRUE(bytes.startsWith("\"ID_\",\"Title \"\"short\"\"\",,\"Amt_\",\"Day_\",\"Time_\"\r\n"));
    // One line end for the header and one for each of the two rows, the last included. The equal
    // count of LF below shows that no line ends in a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_EQ(bytes.count('\n'), 3);
}

TEST_F(CsvExportTest, EmptyTableGivesTheHeaderOnlyAndAnExistingFileIsReplaced)
{
    {
        // The inner block closes the file, so the old content is on disk before the writer opens
        // the same path.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // These are 54 bytes against 45 for the header line, so a writer that overwrote without
        // truncating would leave a tail for the parser to find.
        old.write("old content that is longer than the new file will be\r\n");
    }
    CreateJobs();
    auto jobs = OpenJobs();
    ASSERT_TRUE(WriteTableCSV(jobs.get(), file));
    // Nothing is hidden or moved here: Num_ appears, and the memo in last place gives an empty
    // seventh column.
    EXPECT_EQ(ParseCSV(file), (QList<QStringList>{{"ID_", "Name_", "Num_", "Amt_", "Day_", "Time_", ""}}));
    // The path leads through an existing plain file, so it can't be opened even if directories
    // were created on the way. The failure must come as an exception.
    EXPECT_THROW(WriteTableCSV(jobs.get(), QDir(file).filePath("no/such/dir.csv")), Exception);
}

TEST_F(CsvExportTest, CrosstabResultInViewOrder)
{
    // BOB and Open are added first, so the sorted order of rows and columns in the result can't
    // come from the order of insertion.
    AddRequest(1, "BOB", "Open", 2.5);
    AddRequest(2, "ANN", "Open", 1.25);
    AddRequest(3, "ANN", "Closed", 1000.5);
    auto log = std::make_unique<TFilterTable>();
    log->SetDatabaseName(databaseDir);
    log->SetTableName(tnLog);
    log->Open();
    TCrosstab xt;
    xt.SetDatabaseName(vesktest::newTempDir());
    // The crosstab reads from this table, which is declared earlier and therefore destroyed later.
    xt.SetSourceDataSet(log.get());
    xt.RowFieldName = fn_OWNER;
    xt.SetColumnFieldName(fn_STATUS);
    xt.SummaryType = xtSum;
    xt.SummaryFieldName = fn_Est_Effort;
    xt.Sorts = QStringList{fn_OWNER};
    ASSERT_TRUE(xt.Build()) << xt.BuildError.toStdString();
    ASSERT_TRUE(WriteTableCSV(&xt, file));
    // ANN's total is 1000.5 + 1.25 = 1001.75. BOB has no closed request, and that cell is empty
    // rather than 0.
    EXPECT_EQ(ParseCSV(file), (QList<QStringList>{{fn_OWNER, "Closed", "Open", "Totals"},
                                                  {"ANN", "1000.5", "1.25", "1001.75"},
                                                  {"BOB", "", "2.5", "2.5"}}));
}

TEST_F(CsvExportTest, EngineRowsWriteWhatTheFieldsShow)
{
    // A plain view is written from the engine's rows, a sorted one through its fields:
    // both files must be the same bytes, stored values of another kind than the column's
    // (which SQLite keeps as given) included.
    {
        TTable t;
        t.SetDatabaseName(databaseDir);
        t.SetTableName(QStringLiteral("Mixed"));
        // Time_ is created as a float and gets its time type only from the scope after this block.
        t.FieldDefs().Add(QStringLiteral("ID_"), ftInteger, 0, true);
        t.FieldDefs().Add(QStringLiteral("Name_"), ftString, 30);
        t.FieldDefs().Add(QStringLiteral("Num_"), ftInteger);
        t.FieldDefs().Add(QStringLiteral("Big_"), ftLargeint);
        t.FieldDefs().Add(QStringLiteral("Flag_"), ftBoolean);
        t.FieldDefs().Add(QStringLiteral("Amt_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Day_"), ftDate);
        t.FieldDefs().Add(QStringLiteral("When_"), ftDateTime);
        t.FieldDefs().Add(QStringLiteral("Time_"), ftFloat);
        t.FieldDefs().Add(QStringLiteral("Note_"), ftMemo);
        t.IndexDefs().Add(QString(), QStringLiteral("ID_"), ixPrimary | ixUnique);
        t.CreateTable();
    }
    FieldTypeScope duration(QStringLiteral("Mixed"), QStringLiteral("Time_"), ftTime);
    const QString insert = QStringLiteral(
        "INSERT INTO Mixed (ID_, Name_, Num_, Big_, Flag_, Amt_, Day_, When_, Time_, Note_) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QDateTime when(QDate(2024, 3, 1), QTime(14, 5, 7));
    // 9000000000 doesn't fit in 32 bits, so Big_ shows whether the full integer is kept. Row 2 has
    // a time of exactly midnight in When_, and row 3 is null apart from its ID.
    const QList<QVariantList> rows{
        {1, "Printer \"B\", floor 2", 17, Q_INT64_C(9000000000), true, 1234.5, QDate(2024, 3, 1), when, 1.5 / 24, "memo"},
        {2, QString::fromUtf8("Café — naïve"), -3, -1, false, -0.25, QDate(1999, 12, 31), QDateTime(QDate(2024, 3, 1), QTime(0, 0)),
         10.0 / 24, QVariant()},
        {3, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},
        // Values of another kind than the column's, as an older program or a hand edit
        // may have stored them.
        {4, 42, "12", 2.5, 1, "3.25", "", 45000.75, "0.5", "x"},
        {5, "", 7.6, "abc", "T", "abc", "not a date", 45001, 0, ""},
        {6, "line\r\nbreak", 0, 0, 0, 0.0, QDate(2024, 3, 1), when, 1.5 / 24, QVariant()},
    };
    for (const QVariantList& r : rows)
        db->Execute(insert, r);

    auto plain = std::make_unique<TFilterTable>();
    plain->SetDatabaseName(databaseDir);
    plain->SetTableName(QStringLiteral("Mixed"));
    plain->Open();
    plain->FieldByName("Note_")->SetIndex(3);
    ASSERT_TRUE(WriteTableCSV(plain.get(), file));

    auto sorted = std::make_unique<TFilterTable>();
    sorted->SetDatabaseName(databaseDir);
    sorted->SetTableName(QStringLiteral("Mixed"));
    // The IDs were inserted in ascending order, so sorting by ID_ changes the way the rows are
    // read but not their order.
    sorted->Sorts = QStringList{QStringLiteral("ID_")};
    sorted->SetSortOrFilter(true);
    sorted->Open();
    // Without this check both files might come from the same path, and the comparison would prove
    // nothing.
    ASSERT_TRUE(sorted->UsesIDList());
    sorted->FieldByName("Note_")->SetIndex(3);
    const QString walked = QDir(vesktest::newTempDir()).filePath("walked.csv");
    ASSERT_TRUE(WriteTableCSV(sorted.get(), walked));

    QFile a(file), b(walked);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    const QByteArray fromEngine = a.readAll(), fromFields = b.readAll();
    EXPECT_EQ(fromEngine.toStdString(), fromFields.toStdString());
    const QList<QStringList> parsed = ParseCSV(file);
    // The header and six rows; the line break inside row 6 must not start another. As the header
    // has index 0, parsed[n] is the row with ID n.
    ASSERT_EQ(parsed.size(), 7);
    // Note_ was moved to index 3, hence the empty cell between 17 and 9000000000.
    EXPECT_EQ(parsed[1], (QStringList{"1", "Printer \"B\", floor 2", "17", "", "9000000000", "True", "1234.5", "3/1/2024",
                                      "3/1/2024 2:05:07 PM", "1:30"}));
    EXPECT_EQ(parsed[2][1], QString::fromUtf8("Café — naïve"));
    EXPECT_EQ(parsed[3], (QStringList{"3", "", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(parsed[6][1], "line\r\nbreak");
}
